// Recording fakes linked in place of the platform layers: the window operations here, the
// system services in fake_system.h. Tests set them up, run a handler and read what it did.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fake_system.h"
#include "ui/layout.h"
#include "ui/window_ops.h"

struct FakeWindow {
    std::map<Control, bool> radioChecked;
    std::map<Control, std::string> editText;
    std::map<Control, std::string> captions;  // labels, starting from the layout table
    int32_t timerPeriod = 0;
    std::vector<int32_t> timerPeriodCalls;  // every SetTimerPeriod value, in order
    int timerRestarts = 0;                  // calls that changed a running or stopped timer
    std::vector<std::string> notices;
    std::vector<std::string> openedUrls;
    std::vector<Control> editReads;  // every GetEditText call, in order
};

// The state every fake reads and writes. ResetFakes() restores the window's initial state
// (captions from the layout table, nothing checked or typed, timer stopped), the system fakes
// (ResetFakeSystem) and CountdownSeconds = 0.
extern FakeWindow fakeWindow;

void ResetFakes();
