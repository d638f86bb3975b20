// The window operations on Win32. Texts cross the boundary as UTF-8 and are handed to the wide
// API as UTF-16.
#include <windows.h>

#include <shellapi.h>

#include "ui/window_ops.h"

#include "ui/layout.h"
#include "ui/main_window_win32.h"
#include "ui/wide_text_win32.h"

bool IsRadioChecked(Control control) {
    return SendMessageW(ControlWindow(control), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::string GetEditText(Control control) {
    const HWND edit = ControlWindow(control);
    const int length = GetWindowTextLengthW(edit);
    if (length <= 0) {
        return {};
    }
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(edit, text.data(), length + 1);
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return NarrowToUtf8(text);
}

void SetLabelCaption(Control control, std::string_view utf8Text) {
    SetWindowTextW(ControlWindow(control), WidenUtf8(utf8Text).c_str());
}

void SetTimerPeriod(Control timer, int32_t milliseconds) {
    if (timer == Control::时钟1_倒计时) {
        SetCountdownPeriod(milliseconds);
    }
}

// No owner and task-modal: every window of the program is disabled until it is dismissed,
// while its modal loop goes on dispatching the countdown's WM_TIMER.
void ShowNotice(std::string_view utf8Text) {
    MessageBoxW(nullptr, WidenUtf8(utf8Text).c_str(), WidenUtf8(kNoticeCaption).c_str(),
                MB_OK | MB_TASKMODAL);
    // An ownerless box may hand the activation to nobody when it closes (the main window is
    // still disabled at that moment); take it back, so the keyboard works without a click. The
    // user has just dismissed the box, so the program is the one in the foreground.
    const HWND window = MainWindow();
    if (window != nullptr) {
        SetForegroundWindow(window);
    }
}

void OpenWebPage(std::string_view url) {
    ShellExecuteW(nullptr, L"open", WidenUtf8(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
