// What only the Windows keep-awake service needs to hear from the window: the broadcast that the
// power source changed.
#pragma once

// Called for WM_POWERBROADCAST / PBT_APMPOWERSTATUSCHANGE (sent to every top-level window when
// the machine is plugged in or unplugged, and as the battery drains). While a countdown holds the
// machine awake, it takes or gives back the display request to match the new power source; at
// any other time it does nothing.
void FollowPowerSource();
