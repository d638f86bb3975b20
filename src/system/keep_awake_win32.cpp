// Holding off sleep for idleness while a countdown runs: a sleeping machine delivers no ticks.
//
// The hold is a power request with a reason, which `powercfg /requests` shows an administrator
// under the program's name. On a Modern Standby machine (S0 low-power idle) Windows ends a
// system request five minutes after the sleep timeout on battery, and the machine drops into
// standby once the screen is off; only the display request keeps it running there, so such a
// machine keeps its screen on while counting. Elsewhere the screen still turns off.
#include <windows.h>

#include "system/keep_awake.h"

// ntdll rather than powrprof's CallNtPowerInformation: powrprof.dll is not a known DLL, and a
// static import of it would be looked for beside the program (in Downloads, say) before any
// of the program's code runs. ntdll is mapped into every process before the program.
extern "C" __declspec(dllimport) LONG NTAPI NtPowerInformation(POWER_INFORMATION_LEVEL level,
                                                               PVOID input,
                                                               ULONG inputLength,
                                                               PVOID output,
                                                               ULONG outputLength);

namespace {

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

// The AoAc flag of SYSTEM_POWER_CAPABILITIES: "always on, always connected", the mark of a
// Modern Standby machine. mingw-w64's winnt.h still names that byte spare2[2] (after
// FastSystemS4, Hiberboot and WakeAlarmPresent); Windows' SDK calls it AoAc.
bool UsesModernStandby() {
    SYSTEM_POWER_CAPABILITIES capabilities{};
    if (NtPowerInformation(SystemPowerCapabilities, nullptr, 0, &capabilities,
                           sizeof(capabilities)) < 0) {
        // Unknown: the system request alone, as on a machine that sleeps in S3.
        return false;
    }
    return capabilities.spare2[2] != 0;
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

// Brings one request type of the program's power request to `wanted`.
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

bool Release() {
    bool released = true;
    if (powerRequest != nullptr) {
        released = SetRequest(PowerRequestDisplayRequired, displayHeld, false) && released;
        released = SetRequest(PowerRequestSystemRequired, systemHeld, false) && released;
    }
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
    // Asked at every confirmation rather than once at start: it is one system call.
    const bool display = UsesModernStandby();
    if (CreateRequest() && HoldWithRequest(display)) {
        return true;
    }
    // A request that was refused half-way holds nothing then: the fallback takes over.
    if (powerRequest != nullptr) {
        Release();
    }
    return HoldWithExecutionState(display);
}
