// The link labels: which presses, releases and double clicks open the maker's site, watched
// through the program's relay trace of ShellExecuteW.
#include <windows.h>

#include <string>

#include "driver_support_win32.h"
#include "scenarios_win32.h"
#include "ui/layout.h"

namespace driver {

// The link labels, watched through the program's relay trace of ShellExecuteW.
void CheckLinks(const wchar_t* trace) {
    Check(BringToFront(), "the window is in the foreground");
    const char* call = "Call shell32.ShellExecuteW(";
    int expected = 0;
    const auto expectOpens = [&](const char* what, int opens) {
        expected += opens;
        int seen = 0;
        WaitUntil([&] { return (seen = CountInFile(trace, call)) >= expected; });
        // And no more than that: an open still to come would show up within this time on a
        // machine that is not loaded; a later one can make the check miss it, never fail it.
        Sleep(700);
        seen = CountInFile(trace, call);
        Check(seen == expected, "%s opens the site %d time(s) (%d seen)", what, opens,
              seen - (expected - opens));
        expected = seen;
    };
    struct Gesture {
        const char* what;
        Control label;
        bool press;  // false: only a release on the label
        int clicks;
        int opens;
    };
    const Gesture gestures[] = {
        {"a click on 标签9", Control::标签9, true, 1, 1},
        {"a double click on 标签9", Control::标签9, true, 2, 1},
        {"a click on 标签10", Control::标签10, true, 1, 1},
        {"a double click on 标签10", Control::标签10, true, 2, 2},
        {"a click on 标签8", Control::标签8, true, 1, 0},
        {"a press on 标签10 released on 标签9", Control::标签10, false, 1, 0},
        {"a press on 标签9 released on 标签10", Control::标签9, false, 1, 2},
    };
    for (const Gesture& gesture : gestures) {
        if (gesture.press) {
            Click(Child(gesture.label), gesture.clicks);
        } else {
            const Control other =
                gesture.label == Control::标签9 ? Control::标签10 : Control::标签9;
            MoveMouseTo(Child(gesture.label));
            SendMouseButton(Child(gesture.label), true);
            Sleep(100);
            MoveMouseTo(Child(other));
            Sleep(100);
            SendMouseButton(Child(other), false);
        }
        expectOpens(gesture.what, gesture.opens);
        // The next click's time stamp is then more than the double-click time (500 ms) later.
        Sleep(600);
    }
    const int awaited = CountInFile(trace, "https://brelvo.example.com/");
    Check(awaited >= expected, "every open asks for %s", std::string(kSiteUrl).c_str());
    PressKey(VK_ESCAPE);
    Check(WaitUntil([] { return !IsWindow(program.window); }), "Esc closes the window");
}

}  // namespace driver
