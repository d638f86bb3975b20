// Holding off sleep for idleness while a countdown runs: a sleeping machine delivers no ticks.
//
// The hold is a power request with a reason, which `powercfg /requests` shows an administrator
// under the program's name. The system request is held for the whole countdown. The display
// request is held only on a Modern Standby machine (S0 low-power idle) running on battery:
// there Windows ends system requests five minutes after the sleep timeout, and once the screen
// is off the machine drops into standby, so only a screen kept on keeps it counting. Everywhere
// else the system request alone holds, and the display request is left alone because it also
// keeps the session from locking itself: on the charger the screen still goes dark and locks
// on the user's schedule; on battery it stays on and unlocked until zero. The power source is
// followed during the countdown (the window forwards PBT_APMPOWERSTATUSCHANGE). A power source
// that cannot be read counts as battery, and a machine whose capabilities cannot be read counts
// as Modern Standby: a screen left on is the smaller harm than a countdown that never ends.
#include <windows.h>

#include <cstddef>

#include "system/keep_awake.h"
#include "system/keep_awake_win32.h"

// ntdll rather than powrprof's CallNtPowerInformation: powrprof.dll is not a known DLL, and a
// static import of it would be looked for beside the program (in Downloads, say) before any
// of the program's code runs. ntdll is mapped into every process before the program.
extern "C" __declspec(dllimport) LONG NTAPI NtPowerInformation(POWER_INFORMATION_LEVEL level,
                                                               PVOID input,
                                                               ULONG inputLength,
                                                               PVOID output,
                                                               ULONG outputLength);

namespace {

// The AoAc flag of SYSTEM_POWER_CAPABILITIES ("always on, always connected", the mark of a
// Modern Standby machine) is byte 0x14 of the 0x4c-byte structure in Windows' own layout:
// fifteen BOOLEANs, ProcessorMinThrottle, ProcessorMaxThrottle, FastSystemS4, Hiberboot,
// WakeAlarmPresent, then AoAc. mingw-w64's winnt.h still names the three bytes after
// FastSystemS4 spare2; these pin its structure to that layout, so the byte read is AoAc.
constexpr size_t kAoAcOffset = 0x14;
static_assert(sizeof(SYSTEM_POWER_CAPABILITIES) == 0x4c);
static_assert(offsetof(SYSTEM_POWER_CAPABILITIES, FastSystemS4) == 0x11);
static_assert(offsetof(SYSTEM_POWER_CAPABILITIES, spare2) + 2 == kAoAcOffset);
static_assert(offsetof(SYSTEM_POWER_CAPABILITIES, DiskSpinDown) == kAoAcOffset + 1);
static_assert(offsetof(SYSTEM_POWER_CAPABILITIES, SystemBatteriesPresent) == 0x1e);

// SYSTEM_POWER_STATUS.ACLineStatus: 0 offline, 1 online, 255 unknown.
constexpr BYTE kOnMains = 1;

// What `powercfg /requests` lists beside the program's path.
constexpr wchar_t kRequestReason[] = L"倒计时结束时关机";

// Created at the first hold and kept for the life of the process: a confirmation during a
// countdown reuses it, and ending the process closes it, which releases whatever it holds.
HANDLE powerRequest = nullptr;
bool requestUnavailable = false;
bool displayHeld = false;
bool systemHeld = false;
// SetThreadExecutionState stands in where the request cannot be made or set (Wine's
// PowerCreateRequest is a stub that always fails).
bool executionStateHeld = false;
// Between a hold and its release: only then does a change of power source change anything.
bool counting = false;
// Read at each confirmation; a machine does not change its kind of sleep while it runs.
bool modernStandby = false;

// The debug output, as the power-off's refusals are reported.
void Report(const wchar_t* format, unsigned long value) {
    wchar_t line[160];
    wsprintfW(line, format, value);
    OutputDebugStringW(line);
}

bool UsesModernStandby() {
    SYSTEM_POWER_CAPABILITIES capabilities{};
    const LONG status = NtPowerInformation(SystemPowerCapabilities, nullptr, 0, &capabilities,
                                           sizeof(capabilities));
    if (status < 0) {
        Report(
            L"shutdown-timer: power capabilities unknown (status 0x%08lx), counted as "
            L"Modern Standby: the screen stays on while on battery\n",
            static_cast<unsigned long>(status));
        return true;
    }
    return reinterpret_cast<const BYTE*>(&capabilities)[kAoAcOffset] != 0;
}

bool OnMains() {
    SYSTEM_POWER_STATUS status{};
    return GetSystemPowerStatus(&status) && status.ACLineStatus == kOnMains;
}

bool DisplayNeeded() {
    return modernStandby && !OnMains();
}

bool CreateRequest() {
    if (powerRequest != nullptr) {
        return true;
    }
    if (requestUnavailable) {
        return false;
    }
    REASON_CONTEXT reason{};
    reason.Version = POWER_REQUEST_CONTEXT_VERSION;
    reason.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    // The API takes a non-const string; it only reads it.
    reason.Reason.SimpleReasonString = const_cast<wchar_t*>(kRequestReason);
    const HANDLE request = PowerCreateRequest(&reason);
    if (request == INVALID_HANDLE_VALUE || request == nullptr) {
        requestUnavailable = true;
        return false;
    }
    powerRequest = request;
    return true;
}

// Brings one request type of the program's power request to `wanted`. Windows counts sets and
// clears per type, so each set is matched by exactly one clear.
bool SetRequest(POWER_REQUEST_TYPE type, bool& held, bool wanted) {
    if (held == wanted) {
        return true;
    }
    const BOOL done =
        wanted ? PowerSetRequest(powerRequest, type) : PowerClearRequest(powerRequest, type);
    if (done) {
        held = wanted;
    }
    return done != 0;
}

bool HoldWithRequest(bool display) {
    if (!SetRequest(PowerRequestDisplayRequired, displayHeld, display)) {
        return false;
    }
    // The system request last, so that a confirmation's hold ends with it.
    return SetRequest(PowerRequestSystemRequired, systemHeld, true);
}

bool HoldWithExecutionState(bool display) {
    EXECUTION_STATE state = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
    if (display) {
        state |= ES_DISPLAY_REQUIRED;
    }
    executionStateHeld = SetThreadExecutionState(state) != 0;
    return executionStateHeld;
}

bool ReleaseRequest() {
    if (powerRequest == nullptr) {
        return true;
    }
    bool released = SetRequest(PowerRequestDisplayRequired, displayHeld, false);
    released = SetRequest(PowerRequestSystemRequired, systemHeld, false) && released;
    return released;
}

// Holds the system, and the display when asked, with the request where it can be had; once the
// execution state has stood in for it, it goes on doing so until the release.
bool Hold(bool display) {
    if (!executionStateHeld && CreateRequest() && HoldWithRequest(display)) {
        return true;
    }
    // A request that was refused half-way holds nothing then: the fallback takes over.
    ReleaseRequest();
    return HoldWithExecutionState(display);
}

bool Release() {
    counting = false;
    bool released = ReleaseRequest();
    if (executionStateHeld) {
        executionStateHeld = SetThreadExecutionState(ES_CONTINUOUS) == 0;
        released = !executionStateHeld && released;
    }
    return released;
}

}  // namespace

bool KeepSystemAwake(bool awake) {
    if (!awake) {
        return Release();
    }
    counting = true;
    // Asked at every confirmation rather than once at start: it is one system call.
    modernStandby = UsesModernStandby();
    return Hold(DisplayNeeded());
}

void FollowPowerSource() {
    // Elsewhere than on Modern Standby the display request is never wanted, whatever the source.
    if (!counting || !modernStandby) {
        return;
    }
    Hold(DisplayNeeded());
}
