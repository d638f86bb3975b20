// Confirmations as a user makes them: the notices that refuse an entry, and the countdown that
// an accepted one starts. What the program shows on 标签7 is read from its relay trace, which
// lists in order every caption the program sets and, for each accepted confirmation, the
// reading of the power capabilities that begins the keep-awake hold ending its handler. "The
// count shows at once, again at the first tick, then one less" is so checked on the order of the
// program's own calls, not on when the driver happens to look at the label while the countdown
// ticks.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver_support_win32.h"
#include "power_source_win32.h"
#include "scenarios_win32.h"
#include "scheduler/countdown.h"
#include "system/local_clock.h"
#include "ui/layout.h"

namespace driver {

namespace {

const wchar_t* tracePath = nullptr;

// The start of an accepted confirmation's hold, the last thing its handler does: the machine's
// power capabilities read (NtPowerInformation, SystemPowerCapabilities = 4), which every accepted
// confirmation makes and nothing else does. Not the request or execution state that follows it:
// a confirmation during a countdown finds the power request already set and sets nothing (Wine
// 10, or power_faults.dll, grants the request); only where SetThreadExecutionState stands in for
// it (Wine 8) is a call made at every confirmation.
bool IsConfirmation(const TracedCall& call) {
    return call.name == "ntdll.NtPowerInformation" && call.args.rfind("00000004,", 0) == 0;
}

bool IsRefusalReport(const TracedCall& call) {
    return (call.name == "KERNEL32.OutputDebugStringW" ||
            call.name == "KERNELBASE.OutputDebugStringW") &&
           call.args.find("shutdown-timer: power-off refused") != std::string::npos;
}

bool IsCountCaption(const TracedCall& call) {
    return call.name == "user32.SetWindowTextW" && call.window() == Child(Control::标签7);
}

bool IsEditRead(const TracedCall& call) {
    if (call.name != "user32.GetWindowTextW") {
        return false;
    }
    const HWND window = call.window();
    return window == Child(Control::编辑框1) || window == Child(Control::编辑框2) ||
           window == Child(Control::编辑框3);
}

size_t CallsSoFar() {
    return ReadProgramCalls(tracePath).size();
}

// What one accepted confirmation did to 标签7, from the program's calls.
struct CountStart {
    bool confirmed = false;
    size_t at = 0;                                 // the confirmation's place among the calls
    std::vector<std::string> shownAtConfirmation;  // captions set while the click was handled
    std::vector<std::string> ticks;                // captions set by the ticks after it
};

// Reads the first confirmation after `from` and the captions of the `ticks` ticks after it,
// waiting for them: the last is due `ticks` periods after the confirmation at the latest, and
// the wait allows a prompt delivery on top of that. A notice ends the wait, since no
// confirmation follows it. The handler reads
// the edit boxes first and asks to keep the machine awake last, and a tick cannot run in
// between: the captions set between the two are the ones the click itself set.
CountStart ReadCountStart(size_t from, size_t ticks) {
    CountStart start;
    std::vector<TracedCall> calls;
    const auto confirmation = [&] {
        return std::find_if(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(),
                            IsConfirmation);
    };
    WaitUntil(
        [&] {
            calls = ReadProgramCalls(tracePath);
            if (calls.size() < from) {
                return false;
            }
            const auto found = confirmation();
            if (found == calls.end()) {
                return FindNoticeBox() != nullptr;
            }
            return static_cast<size_t>(std::count_if(found, calls.end(), IsCountCaption)) >=
                       ticks ||
                   FindNoticeBox() != nullptr;
        },
        static_cast<DWORD>(ticks) * kTimerPeriodMs + kPromptlyMs);
    if (calls.size() < from || confirmation() == calls.end()) {
        return start;
    }
    const auto found = confirmation();
    start.confirmed = true;
    start.at = static_cast<size_t>(found - calls.begin());
    auto handlerStart = calls.begin() + static_cast<std::ptrdiff_t>(from);
    for (auto call = handlerStart; call != found; ++call) {
        if (IsEditRead(*call)) {
            handlerStart = call;
        }
    }
    for (auto call = handlerStart; call != found; ++call) {
        if (IsCountCaption(*call)) {
            start.shownAtConfirmation.push_back(call->text());
        }
    }
    for (auto call = found; call != calls.end() && start.ticks.size() < ticks; ++call) {
        if (IsCountCaption(*call)) {
            start.ticks.push_back(call->text());
        }
    }
    return start;
}

// The same clock the program reads.
LocalTimeOfDay Now() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return {local.wHour, local.wMinute};
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += (joined.empty() ? "" : ", ") + text;
    }
    return joined.empty() ? "nothing" : joined;
}

// One confirmation: what the user chose and typed, and what the program answers.
struct Entry {
    const char* what;
    Control radio;  // 标签1 for "none chosen yet"
    const char* minutes;
    const char* hour;
    const char* minute;
    const char* notice;  // null when the entry is accepted
    // An accepted type-1 entry's count. A type-2 one is counted from the minute the program
    // read, which is the driver's reading before the click or the one after it.
    std::vector<int> counts;
};

bool Confirm(const Entry& entry) {
    if (entry.radio != Control::标签1) {
        Click(Child(entry.radio));
    }
    bool typed = true;
    if (entry.minutes != nullptr) {
        typed = TypeInto(Control::编辑框1, entry.minutes) && typed;
    }
    if (entry.hour != nullptr) {
        typed = TypeInto(Control::编辑框2, entry.hour) && typed;
    }
    if (entry.minute != nullptr) {
        typed = TypeInto(Control::编辑框3, entry.minute) && typed;
    }
    Click(Child(Control::按钮1));
    return typed;
}

// Confirms the entry and checks the answer: the notice, or for an accepted entry what 标签7
// shows at the confirmation and at the two ticks after it. Type 1 shows its count S at once,
// type 2 leaves the label alone; either way the first tick shows S and the next one S − 1.
CountStart CheckEntry(const Entry& entry) {
    const size_t from = CallsSoFar();
    const LocalTimeOfDay before = Now();
    if (!Confirm(entry)) {
        Check(false, "%s: the edit boxes never showed the typed text", entry.what);
    }
    if (entry.notice != nullptr) {
        const Notice notice = WaitForNotice();
        Check(notice.text == entry.notice, "%s: notice \"%s\" (got \"%s\")", entry.what,
              entry.notice, notice.text.c_str());
        if (notice.box == nullptr) {
            return {};
        }
        Check(notice.buttons.size() == 1, "%s: the notice has one button", entry.what);
        Check(!IsWindowEnabled(program.window), "%s: the window is disabled under the notice",
              entry.what);
        DismissNotice(notice);
        Check(IsWindowEnabled(program.window), "%s: the window is enabled again", entry.what);
        return {};
    }

    const CountStart start = ReadCountStart(from, 2);
    const HWND box = FindNoticeBox();
    const Notice notice = box != nullptr ? ReadNotice(box) : Notice{};
    Check(start.confirmed && notice.box == nullptr, "%s: accepted, no notice (got \"%s\")",
          entry.what, notice.text.c_str());
    if (notice.box != nullptr) {
        DismissNotice(notice);
    }
    if (!start.confirmed) {
        return start;
    }
    const bool typeOne = entry.radio == Control::单选框1;
    std::vector<int> counts = entry.counts;
    if (!typeOne) {
        const LocalTimeOfDay after = Now();
        for (const LocalTimeOfDay& clock : {before, after}) {
            counts.push_back(((std::atoi(entry.hour) - clock.hour) * 60 + std::atoi(entry.minute) -
                              clock.minute) *
                             60);
        }
    }
    int count = counts.front();
    for (const int candidate : counts) {
        if (!start.ticks.empty() && start.ticks.front() == std::to_string(candidate)) {
            count = candidate;
        }
    }
    if (typeOne) {
        Check(start.shownAtConfirmation == std::vector<std::string>{std::to_string(count)},
              "%s: 标签7 shows %d at once (the click set it to %s)", entry.what, count,
              Joined(start.shownAtConfirmation).c_str());
    } else {
        Check(start.shownAtConfirmation.empty(),
              "%s: 标签7 keeps its text until the first tick (the click set it to %s)", entry.what,
              Joined(start.shownAtConfirmation).c_str());
    }
    Check(start.ticks == std::vector<std::string>{std::to_string(count), std::to_string(count - 1)},
          "%s: the first tick shows %d, the next one %d (the ticks set %s)", entry.what, count,
          count - 1, Joined(start.ticks).c_str());
    return start;
}

}  // namespace

void CheckNotices(const wchar_t* trace) {
    tracePath = trace;
    Check(BringToFront(), "the window is in the foreground");
    const Entry entries[] = {
        {"no type chosen", Control::标签1, nullptr, nullptr, nullptr, "请先选择类型", {}},
        {"type 1, empty", Control::单选框1, "", nullptr, nullptr, "请设置合理的数值", {}},
        {"type 1, 0", Control::单选框1, "0", nullptr, nullptr, "请设置合理的数值", {}},
        {"type 1, -5", Control::单选框1, "-5", nullptr, nullptr, "请设置合理的数值", {}},
        {"type 1, 35792", Control::单选框1, "35792", nullptr, nullptr, "请设置合理的数值", {}},
        {"type 2, hour 0", Control::单选框2, nullptr, "0", "0", "关机时间请设置1-24的整数", {}},
        {"type 2, hour 25", Control::单选框2, nullptr, "25", "0", "关机时间请设置1-24的整数", {}},
        {"type 2, hour 25 and minute 61",
         Control::单选框2,
         nullptr,
         "25",
         "61",
         "关机时间请设置1-24的整数",
         {}},
        {"type 2, minute -1", Control::单选框2, nullptr, "12", "-1", "分钟请设置为0-60的整数", {}},
        {"type 2, minute 61", Control::单选框2, nullptr, "12", "61", "分钟请设置为0-60的整数", {}},
        {"type 1, 5", Control::单选框1, "5", nullptr, nullptr, nullptr, {300}},
        {"type 1, full-width １０", Control::单选框1, "１０", nullptr, nullptr, nullptr, {600}},
        {"type 1, \" 10分钟\"", Control::单选框1, " 10分钟", nullptr, nullptr, nullptr, {600}},
        {"type 1, 35791", Control::单选框1, "35791", nullptr, nullptr, nullptr, {2147460}},
    };
    for (const Entry& entry : entries) {
        CheckEntry(entry);
    }
    // The last entry's count is wider than 标签7, which cuts it off rather than growing.
    const RECT countRect = ClientRectOf(Child(Control::标签7));
    WaitUntilDrawn(Child(Control::标签7));
    const InkBox countInk = InkOf(Child(Control::标签7));
    Check(countRect.right - countRect.left == SpecOf(Control::标签7).rect.width &&
              countInk.right >= countRect.right - countRect.left - 2,
          "标签7 keeps its width and cuts the 7-digit count at its right edge");

    // Type 2 now: the current minute is not later than now. The program reads the clock after
    // the driver, which only makes the entry earlier still; but at 23:59 the day may turn over
    // in between and make it a time of the coming day, so the check waits for another minute.
    const LocalTimeOfDay now = Now();
    if (now.hour >= 1 && !(now.hour == 23 && now.minute == 59)) {
        const std::string hour = std::to_string(now.hour);
        const std::string minute = std::to_string(now.minute);
        CheckEntry({"type 2, the current minute",
                    Control::单选框2,
                    nullptr,
                    hour.c_str(),
                    minute.c_str(),
                    "请设置合理的数值",
                    {}});
    }

    // Type 2, 24:00: the label keeps its text until the first tick shows the count.
    CheckEntry({"type 2, 24:00", Control::单选框2, nullptr, "24", "0", nullptr, {}});

    // Ticks go on while a notice is open, and a refused entry leaves the count alone.
    const CountStart again =
        CheckEntry({"type 1, 5 again", Control::单选框1, "5", nullptr, nullptr, nullptr, {300}});
    Click(Child(Control::单选框1));
    TypeInto(Control::编辑框1, "x");
    Click(Child(Control::按钮1));
    const Notice notice = WaitForNotice();
    Check(notice.text == "请设置合理的数值", "a refused entry during the countdown: notice \"%s\"",
          notice.text.c_str());
    const size_t noticeSeen = CallsSoFar();
    std::vector<TracedCall> calls;
    WaitUntil(
        [&] {
            calls = ReadProgramCalls(tracePath);
            return std::count_if(calls.begin() + static_cast<std::ptrdiff_t>(noticeSeen),
                                 calls.end(), IsCountCaption) >= 2;
        },
        2 * kTimerPeriodMs + kPromptlyMs);
    // Only the driver closes the notice, so it was open while those ticks ran.
    const bool stillOpen = notice.box != nullptr && IsWindow(notice.box);
    std::vector<std::string> shown;
    bool counting = true;
    int ticksUnderNotice = 0;
    for (size_t i = again.at; i < calls.size(); ++i) {
        if (!IsCountCaption(calls[i])) {
            continue;
        }
        // The ticks since the confirmation show 300, 299, 298, … without a break.
        const int expected = 300 - static_cast<int>(shown.size());
        counting = counting && calls[i].text() == std::to_string(expected);
        shown.push_back(calls[i].text());
        ticksUnderNotice += i >= noticeSeen ? 1 : 0;
    }
    Check(again.confirmed && stillOpen && ticksUnderNotice >= 2 && counting,
          "the countdown goes on under the notice, unchanged by the refused entry (%d ticks "
          "while it was open; 标签7 set to %s since the confirmation)",
          ticksUnderNotice, Joined(shown).c_str());
    if (notice.box != nullptr) {
        DismissNotice(notice);
    }

    PressKey(VK_ESCAPE);
    Check(WaitUntil([] { return !IsWindow(program.window); }), "Esc closes the window");
}

// Confirms a 1-minute countdown and leaves the program to it; the test script reads the rest
// of the countdown from the trace once the program has ended.
void CheckCountdown(const wchar_t* trace) {
    tracePath = trace;
    Check(BringToFront(), "the window is in the foreground");
    CheckEntry({"type 1, 1", Control::单选框1, "1", nullptr, nullptr, nullptr, {60}});
}

// Confirms a 1-minute countdown and closes the window with its close box once it runs; with
// power_faults.dll loaded first when given.
void CheckAbandon(const wchar_t* trace, const wchar_t* faultsDll) {
    tracePath = trace;
    if (faultsDll != nullptr) {
        Check(InjectDll(faultsDll), "power_faults.dll is loaded into the program");
    }
    Check(BringToFront(), "the window is in the foreground");
    CheckEntry({"type 1, 1", Control::单选框1, "1", nullptr, nullptr, nullptr, {60}});
    PostMessageW(program.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    Check(WaitUntil([] { return !IsWindow(program.window); }),
          "closing the window during the countdown ends it");
}

namespace {

// The countdown to a refused power-off, the refusal and the new entry after it; returns early
// when a step fails that the rest depends on.
void CheckRefusedCountdown() {
    const CountStart start =
        CheckEntry({"type 1, 1", Control::单选框1, "1", nullptr, nullptr, nullptr, {60}});
    if (!start.confirmed) {
        return;
    }
    std::vector<TracedCall> calls;
    const auto reports = [&] {
        return std::count_if(calls.begin() + static_cast<std::ptrdiff_t>(start.at), calls.end(),
                             IsRefusalReport);
    };
    // The 60th tick is due a minute after the confirmation; a deadline that a loaded machine
    // kept the program from entirely moves it a period later, so the wait allows a second minute
    // of those on top of the bound for anything done at once.
    const bool reported = WaitUntil(
        [&] {
            calls = ReadProgramCalls(tracePath);
            return reports() > 0;
        },
        2 * 60 * kTimerPeriodMs + kPromptlyMs);
    Check(reported, "the refused power-off is reported with OutputDebugStringW");
    if (!reported) {
        return;
    }
    const size_t reportAt =
        static_cast<size_t>(std::find_if(calls.begin() + static_cast<std::ptrdiff_t>(start.at),
                                         calls.end(), IsRefusalReport) -
                            calls.begin());
    std::printf("     %s\n", calls[reportAt].args.c_str());
    // A timer left running would tick again within a period; two and a half leave room for a
    // late one.
    Sleep(5 * kTimerPeriodMs / 2);
    calls = ReadProgramCalls(tracePath);
    int ticksAfter = 0;
    for (size_t i = reportAt; i < calls.size(); ++i) {
        ticksAfter += IsCountCaption(calls[i]) ? 1 : 0;
    }
    Check(IsWindow(program.window) && WindowText(Child(Control::标签7)) == "1",
          "after the refusal the window is open and shows 1 (标签7: \"%s\")",
          WindowText(Child(Control::标签7)).c_str());
    Check(ticksAfter == 0 && reports() == 1,
          "the countdown stopped: %d tick(s) and %d report(s) after the refusal", ticksAfter,
          static_cast<int>(reports()));

    CheckEntry({"a new entry after the refusal, type 1, 1",
                Control::单选框1,
                "1",
                nullptr,
                nullptr,
                nullptr,
                {60}});
}

}  // namespace

// A countdown that reaches zero on a machine that refuses the power-off, the refusal made by
// power_faults.dll (POWER_FAULTS in the program's environment says which): the refusal is
// reported, the window stays open showing 1, no tick comes after it, and a new entry counts
// down as usual. What the program held and released is the test script's part, from the trace.
// The window is closed with Esc whatever failed, so that a broken program does not keep the
// test waiting for it to end.
void CheckRefusal(const wchar_t* trace, const wchar_t* faultsDll) {
    tracePath = trace;
    const bool injected = InjectDll(faultsDll);
    Check(injected, "power_faults.dll is loaded into the program");
    Check(BringToFront(), "the window is in the foreground");
    if (injected) {
        CheckRefusedCountdown();
    }
    BringToFront();
    PressKey(VK_ESCAPE);
    Check(WaitUntil([] { return !IsWindow(program.window); }), "Esc closes the window");
}

namespace {

// What Windows does when the machine is plugged in or unplugged: the power source changes, then
// every top-level window is sent WM_POWERBROADCAST with PBT_APMPOWERSTATUSCHANGE. SendMessage
// returns once the program has handled it, so its calls for it are in the trace by then.
bool ChangePowerSource(volatile BYTE* source, BYTE acLineStatus) {
    *source = acLineStatus;
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(program.window, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0,
                               SMTO_NORMAL, kPromptlyMs, &result) != 0;
}

}  // namespace

// Changes of power source, before and during a countdown, on a Modern Standby machine whose
// power requests power_faults.dll grants (POWER_FAULTS: requests,aoac=1,power=mains): unplugged
// before any confirmation, plugged in again, then a 2-minute countdown on mains, unplugged,
// a second broadcast on battery (as for a change of the battery's level), plugged in, a source
// Windows cannot tell, and Esc. What the program held at each step is the test script's part,
// from the trace; the driver only makes the changes, each handled when SendMessage returns.
void CheckPowerSource(const wchar_t* trace, const wchar_t* faultsDll) {
    tracePath = trace;
    const bool injected = InjectDll(faultsDll);
    Check(injected, "power_faults.dll is loaded into the program");
    volatile BYTE* const source = OpenPowerSource(false);
    Check(source != nullptr, "the power source power_faults.dll reports can be changed");
    Check(BringToFront(), "the window is in the foreground");
    if (injected && source != nullptr) {
        Check(ChangePowerSource(source, kOnBattery) && ChangePowerSource(source, kOnMains),
              "unplugged and plugged in before any countdown: the broadcasts are handled");
        const CountStart start = CheckEntry(
            {"type 1, 2, on mains", Control::单选框1, "2", nullptr, nullptr, nullptr, {120}});
        if (start.confirmed) {
            Check(ChangePowerSource(source, kOnBattery) && ChangePowerSource(source, kOnBattery) &&
                      ChangePowerSource(source, kOnMains) &&
                      ChangePowerSource(source, kPowerSourceUnknown),
                  "during the countdown: unplugged, on battery again, plugged in, unknown: the "
                  "broadcasts are handled");
            Check(IsWindow(program.window), "the countdown goes on through the changes");
        }
    }
    BringToFront();
    PressKey(VK_ESCAPE);
    Check(WaitUntil([] { return !IsWindow(program.window); }), "Esc closes the window");
}

}  // namespace driver
