// Recording fakes of the system services: the power service, keep-awake and the local clock.
// Linked by every test that must not reach the machine's own: the core's unit tests and the Qt
// window tests, which drive the real window with these in place of logind and the real clock.
#pragma once

#include <vector>

#include "system/local_clock.h"

struct FakePower {
    bool accept = true;  // what the system answers
    struct Request {
        bool force;
        bool operator==(const Request&) const = default;
    };
    std::vector<Request> requests;
    bool awake = false;            // whether the machine is being kept awake
    std::vector<bool> awakeCalls;  // every KeepSystemAwake value, in order
};

extern FakePower fakePower;
extern LocalTimeOfDay fakeClock;
extern int fakeClockReads;

// A power service that accepts, nothing requested or held, and a clock reading of 12:00.
void ResetFakeSystem();
