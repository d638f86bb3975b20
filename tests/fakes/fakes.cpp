/*
 * Holds the fake window state and the window operations that record into it; ResetFakes rebuilds
 * it, seeding label captions from the control table, then resets the system fakes and the
 * countdown.
 */
#include "fakes.h"

#include "app/countdown_state.h"
#include "ui/window_ops.h"

FakeWindow fakeWindow;

void ResetFakes() {
    fakeWindow = FakeWindow{};
    for (const ControlSpec& spec : Controls()) {
        if (spec.kind == ControlKind::Label) {
            fakeWindow.captions[spec.control] = std::string(spec.initialText);
        }
    }
    ResetFakeSystem();
    CountdownSeconds = 0;
}

bool IsRadioChecked(Control control) {
    return fakeWindow.radioChecked[control];
}

std::string GetEditText(Control control) {
    fakeWindow.editReads.push_back(control);
    return fakeWindow.editText[control];
}

void SetLabelCaption(Control control, std::string_view utf8Text) {
    fakeWindow.captions[control] = std::string(utf8Text);
}

void SetTimerPeriod(Control /*timer*/, int32_t milliseconds) {
    fakeWindow.timerPeriodCalls.push_back(milliseconds);
    // Zero and negative periods both mean stopped, so repeating a stop or the current period logs
    // a call but counts no restart; for example, -5 on a stopped timer changes nothing.
    const int32_t period = milliseconds > 0 ? milliseconds : 0;
    if (period != fakeWindow.timerPeriod) {
        fakeWindow.timerPeriod = period;
        ++fakeWindow.timerRestarts;
    }
}

void ShowNotice(std::string_view utf8Text) {
    fakeWindow.notices.emplace_back(utf8Text);
}

void OpenWebPage(std::string_view url) {
    fakeWindow.openedUrls.emplace_back(url);
}
