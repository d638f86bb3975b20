// The keyboard, as a user without a mouse has it: Tab and Shift+Tab through the controls, the
// arrow keys within the radio pair, Enter and F1 doing nothing, Space clicking the button, the
// focus kept across activations, and Esc closing the window.
#include <windows.h>

#include <string>

#include "driver_support_win32.h"
#include "scenarios_win32.h"
#include "ui/layout.h"

namespace driver {

namespace {

void CheckFocusAfter(const char* keys, Control expected) {
    WaitUntil([&] { return FocusedWindow() == Child(expected); });
    const HWND focus = FocusedWindow();
    Check(focus == Child(expected), "%s: focus on %s (it is on %s)", keys,
          std::string(SpecOf(expected).name).c_str(), NameOf(focus).c_str());
}

// Checks that a key already pressed did nothing, with a fence: the program takes its input in
// order, so once a later Tab (or Shift+Tab) has moved the focus to `next`, the earlier key has
// been handled. Had it clicked 按钮1, a notice would have opened first, and it takes the Tab.
void CheckNothingHappenedBefore(const char* what, bool shiftTab, Control next) {
    PressKey(VK_TAB, shiftTab);
    WaitUntil([&] { return FocusedWindow() == Child(next) || FindNoticeBox() != nullptr; });
    const HWND notice = FindNoticeBox();
    Check(notice == nullptr && IsWindow(program.window) && IsWindowEnabled(program.window) &&
              FocusedWindow() == Child(next),
          "%s does nothing (no click, no notice; the next %s lands on %s)", what,
          shiftTab ? "Shift+Tab" : "Tab", std::string(SpecOf(next).name).c_str());
    if (notice != nullptr) {
        DismissNotice(ReadNotice(notice));
    }
}

}  // namespace

void CheckKeyboard() {
    Check(BringToFront(), "the window is in the foreground");
    constexpr size_t count = kTabOrder.size();
    for (size_t i = 1; i <= count; ++i) {
        PressKey(VK_TAB);
        CheckFocusAfter("Tab", kTabOrder[i % count]);
    }
    for (size_t i = 1; i <= count; ++i) {
        PressKey(VK_TAB, /*shift=*/true);
        CheckFocusAfter("Shift+Tab", kTabOrder[(count * 2 - i) % count]);
    }

    // Into the radio pair: 按钮1 → 编辑框1 → 单选框1.
    PressKey(VK_TAB);
    PressKey(VK_TAB);
    CheckFocusAfter("Tab Tab", Control::单选框1);
    Check(!IsChecked(Control::单选框1) && !IsChecked(Control::单选框2),
          "moving the focus with Tab checks no radio button");
    struct Arrow {
        WORD key;
        const char* name;
        Control lands;
    };
    const Arrow arrows[] = {
        {VK_DOWN, "Down", Control::单选框2},   {VK_DOWN, "Down", Control::单选框1},
        {VK_UP, "Up", Control::单选框2},       {VK_LEFT, "Left", Control::单选框1},
        {VK_RIGHT, "Right", Control::单选框2},
    };
    for (const Arrow& arrow : arrows) {
        PressKey(arrow.key);
        const Control other = arrow.lands == Control::单选框1 ? Control::单选框2 : Control::单选框1;
        CheckFocusAfter(arrow.name, arrow.lands);
        WaitUntil([&] { return IsChecked(arrow.lands) && !IsChecked(other); });
        Check(IsChecked(arrow.lands) && !IsChecked(other), "%s: %s checked, %s not", arrow.name,
              std::string(SpecOf(arrow.lands).name).c_str(),
              std::string(SpecOf(other).name).c_str());
    }

    // Once one of the pair is checked, the pair is a single tab stop at the checked button, as
    // the system's radio buttons always do.
    PressKey(VK_TAB, /*shift=*/true);
    CheckFocusAfter("Shift+Tab from the checked 单选框2", Control::编辑框1);
    PressKey(VK_TAB);
    CheckFocusAfter("Tab from 编辑框1 with 单选框2 checked", Control::单选框2);
    PressKey(VK_TAB, /*shift=*/true);

    // Enter on 按钮1 would, if it clicked it, confirm type 2 with an empty hour: a notice.
    PressKey(VK_TAB, /*shift=*/true);
    CheckFocusAfter("Shift+Tab", Control::按钮1);
    PressKey(VK_RETURN);
    CheckNothingHappenedBefore("Enter on 按钮1", /*shiftTab=*/false, Control::编辑框1);
    PressKey(VK_RETURN);
    CheckNothingHappenedBefore("Enter in 编辑框1", /*shiftTab=*/false, Control::单选框2);
    PressKey(VK_TAB, /*shift=*/true);
    CheckFocusAfter("Shift+Tab", Control::编辑框1);
    PressKey(VK_F1);
    CheckNothingHappenedBefore("F1 in 编辑框1", /*shiftTab=*/true, Control::按钮1);

    // The space bar clicks the focused push button: type 2 with an empty hour.
    PressKey(VK_SPACE);
    const Notice notice = WaitForNotice();
    Check(notice.text == "关机时间请设置1-24的整数", "Space on 按钮1 clicks it: notice \"%s\"",
          notice.text.c_str());
    if (notice.box != nullptr) {
        DismissNotice(notice);
    }
    Check(WaitUntil([] { return FocusedWindow() == Child(Control::按钮1); }),
          "after the notice the focus is back on 按钮1");

    // Esc closes the window, also from an edit box.
    for (int i = 0; i < 3; ++i) {
        PressKey(VK_TAB);
    }
    CheckFocusAfter("Tab ×3", Control::编辑框2);

    // Another window takes the activation; the focus comes back to 编辑框2 with it.
    const HWND other =
        CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                        200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(other);
    Check(WaitUntil([&] { return GetForegroundWindow() == other; }), "another window is activated");
    SetForegroundWindow(program.window);
    Check(WaitUntil([] { return GetForegroundWindow() == program.window; }),
          "the window is activated again");
    CheckFocusAfter("activation", Control::编辑框2);
    DestroyWindow(other);
    WaitUntil([] { return GetForegroundWindow() == program.window; });
    PressKey(VK_ESCAPE);
    Check(WaitUntil([] { return !IsWindow(program.window); }), "Esc in 编辑框2 closes the window");
}

}  // namespace driver
