/*
 * Defines the recorded system state and the fake clock, power-off and keep-awake calls, each of
 * which logs itself into that state for tests to read.
 */
#include "fake_system.h"

#include "system/keep_awake.h"
#include "system/local_clock.h"
#include "system/power.h"

FakePower fakePower;
LocalTimeOfDay fakeClock{12, 0};
int fakeClockReads = 0;

void ResetFakeSystem() {
    fakePower = FakePower{};
    fakeClock = {12, 0};
    fakeClockReads = 0;
}

LocalTimeOfDay ReadLocalClock() {
    ++fakeClockReads;
    return fakeClock;
}

// The kind is ignored; only force is recorded, and the answer is whatever accept holds at the
// time.
bool ShutDownSystem(ShutdownKind /*kind*/, bool force) {
    fakePower.requests.push_back({force});
    return fakePower.accept;
}

bool KeepSystemAwake(bool awake) {
    fakePower.awakeCalls.push_back(awake);
    fakePower.awake = awake;
    return true;
}
