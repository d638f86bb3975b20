// The power-off on Linux, whose answer comes later: logind, and polkit behind it, may take their
// time, and the window never waits for them.
#pragma once

#include <functional>

// Asks logind to power the machine off (with force, other programs' shutdown inhibitors are
// skipped) and returns at once: true when the request is on its way, false when none could be
// made. answered, when given, gets the outcome once: true when logind accepted the power-off,
// false when no request was made or logind refused it (one line on stderr says why).
bool RequestPowerOff(bool force, std::function<void(bool accepted)> answered);
