// power_faults.dll: makes Wine answer the program's power calls as other machines would. The
// driver loads it into the running shutdown-timer.exe; it rewrites the program's import table
// for the chosen calls, so the program itself is the released build, untouched. What to change
// comes from POWER_FAULTS in the program's environment, a comma-separated list of:
//   aoac=0 | aoac=1  NtPowerInformation(SystemPowerCapabilities) reports AoAc so (Modern Standby)
//   aoac=fail        NtPowerInformation(SystemPowerCapabilities) fails (STATUS_ACCESS_DENIED)
//   power=mains | power=battery | power=unknown
//                    GetSystemPowerStatus reports that power source (ACLineStatus 1, 0, 255);
//                    the driver changes it during the countdown through the shared byte named
//                    kPowerSourceName (tests/e2e_win32/power_source_win32.h)
//   requests         power requests are created, set and cleared as on Windows (Wine 8's are
//                    stubs; Wine 10's are real, but keep no count a test can read), counted per
//                    request and type: a clear without its set, or anything still
//                    set when the program ends, is reported as "power_faults: FAIL …"; a program
//                    that ends holding nothing says "power_faults: at exit, nothing held"
//   privilege        AdjustTokenPrivileges leaves ERROR_NOT_ALL_ASSIGNED, as for a user who
//                    lacks the shutdown right
//   exitwindows      ExitWindowsEx fails with ERROR_PRIVILEGE_NOT_HELD, without reaching Wine
//                    (where it would end the prefix)
// Every replaced call still calls Wine's own first (except ExitWindowsEx), so the relay trace
// shows it with its arguments; what the DLL changed it says with OutputDebugStringA, which the
// trace shows too. It is linked at 0x148000000, beside the program (0x140000000), so the calls it
// passes on carry a return address the tests take as the program's (ret=14xxxxxxx).
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "power_source_win32.h"

extern "C" __declspec(dllimport) LONG NTAPI NtPowerInformation(POWER_INFORMATION_LEVEL level,
                                                               PVOID input,
                                                               ULONG inputLength,
                                                               PVOID output,
                                                               ULONG outputLength);

namespace {

using NtPowerInformationFunction = decltype(&NtPowerInformation);
using PowerCreateRequestFunction = decltype(&PowerCreateRequest);
using PowerSetRequestFunction = decltype(&PowerSetRequest);
using AdjustTokenPrivilegesFunction = decltype(&AdjustTokenPrivileges);
using GetSystemPowerStatusFunction = decltype(&GetSystemPowerStatus);

NtPowerInformationFunction realNtPowerInformation = nullptr;
PowerCreateRequestFunction realPowerCreateRequest = nullptr;
PowerSetRequestFunction realPowerSetRequest = nullptr;
PowerSetRequestFunction realPowerClearRequest = nullptr;
AdjustTokenPrivilegesFunction realAdjustTokenPrivileges = nullptr;
GetSystemPowerStatusFunction realGetSystemPowerStatus = nullptr;
void* realExitWindowsEx = nullptr;

// AoAc at byte 0x14 of SYSTEM_POWER_CAPABILITIES, from Windows' own layout (the kernel's
// symbols), written here by offset rather than through the name mingw-w64's header gives it, so
// that the program's reading of the byte is checked against the layout and not against itself.
constexpr size_t kAoAcOffset = 0x14;
constexpr LONG kStatusAccessDenied = static_cast<LONG>(0xC0000022);
constexpr int kAoAcFails = 2;
int aoac = -1;  // -1: as Wine reports it; kAoAcFails: the call fails

// The power source GetSystemPowerStatus reports, shared with the driver (ACLineStatus).
volatile BYTE* powerSource = nullptr;

// The requests this DLL granted: events, real handles that the program may close; and how many
// times each is set per request type (display, system, away mode, execution).
constexpr int kRequestTypes = 4;
HANDLE grantedRequests[8] = {};
int setCounts[8][kRequestTypes] = {};
bool countingRequests = false;

void Say(const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    OutputDebugStringA(line);
}

// The slot of a request this DLL granted, or -1.
int GrantedSlot(HANDLE request) {
    for (int slot = 0; slot < 8; ++slot) {
        if (grantedRequests[slot] != nullptr && grantedRequests[slot] == request) {
            return slot;
        }
    }
    return -1;
}

bool IsKnownType(POWER_REQUEST_TYPE type) {
    return type >= 0 && type < kRequestTypes;
}

LONG NTAPI FakeNtPowerInformation(POWER_INFORMATION_LEVEL level,
                                  PVOID input,
                                  ULONG inputLength,
                                  PVOID output,
                                  ULONG outputLength) {
    const LONG status = realNtPowerInformation(level, input, inputLength, output, outputLength);
    if (level != SystemPowerCapabilities) {
        return status;
    }
    if (aoac == kAoAcFails) {
        Say("power_faults: SystemPowerCapabilities fails with STATUS_ACCESS_DENIED\n");
        return kStatusAccessDenied;
    }
    if (status >= 0 && outputLength > kAoAcOffset) {
        static_cast<BYTE*>(output)[kAoAcOffset] = static_cast<BYTE>(aoac);
        Say("power_faults: SystemPowerCapabilities with AoAc %d\n", aoac);
    }
    return status;
}

BOOL WINAPI FakeGetSystemPowerStatus(LPSYSTEM_POWER_STATUS status) {
    const BOOL done = realGetSystemPowerStatus(status);
    if (status == nullptr) {
        return done;
    }
    status->ACLineStatus = *powerSource;
    Say("power_faults: GetSystemPowerStatus with ACLineStatus %d\n", status->ACLineStatus);
    return TRUE;
}

HANDLE WINAPI FakePowerCreateRequest(PREASON_CONTEXT context) {
    // Wine 10 makes a request of its own; this DLL's stands in for it, so it is closed unused.
    const HANDLE wines = realPowerCreateRequest(context);
    if (wines != INVALID_HANDLE_VALUE && wines != nullptr) {
        CloseHandle(wines);
    }
    if (context == nullptr || context->Version != POWER_REQUEST_CONTEXT_VERSION ||
        context->Flags != POWER_REQUEST_CONTEXT_SIMPLE_STRING ||
        context->Reason.SimpleReasonString == nullptr) {
        Say("power_faults: PowerCreateRequest without a simple reason string\n");
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The reason as UTF-8 hex, which survives the trace whatever its code page.
    char hex[256] = {};
    char utf8[64] = {};
    WideCharToMultiByte(CP_UTF8, 0, context->Reason.SimpleReasonString, -1, utf8, sizeof(utf8),
                        nullptr, nullptr);
    for (size_t i = 0; utf8[i] != 0 && i * 2 + 2 < sizeof(hex); ++i) {
        std::snprintf(hex + i * 2, 3, "%02x", static_cast<unsigned char>(utf8[i]));
    }
    for (HANDLE& slot : grantedRequests) {
        if (slot == nullptr) {
            slot = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            Say("power_faults: PowerCreateRequest granted %p, reason (UTF-8) %s\n", slot, hex);
            return slot;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// Windows counts the sets of each type on a request and expects each to be cleared once.
BOOL WINAPI FakePowerSetRequest(HANDLE request, POWER_REQUEST_TYPE type) {
    realPowerSetRequest(request, type);
    const int slot = GrantedSlot(request);
    if (slot < 0 || !IsKnownType(type)) {
        Say("power_faults: FAIL PowerSetRequest(%p,%d) on no request of this DLL's\n", request,
            type);
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ++setCounts[slot][type];
    Say("power_faults: PowerSetRequest(%p,%d) granted, now set %d time(s)\n", request, type,
        setCounts[slot][type]);
    return TRUE;
}

BOOL WINAPI FakePowerClearRequest(HANDLE request, POWER_REQUEST_TYPE type) {
    realPowerClearRequest(request, type);
    const int slot = GrantedSlot(request);
    if (slot < 0 || !IsKnownType(type)) {
        Say("power_faults: FAIL PowerClearRequest(%p,%d) on no request of this DLL's\n", request,
            type);
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (setCounts[slot][type] == 0) {
        Say("power_faults: FAIL PowerClearRequest(%p,%d) without its set\n", request, type);
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    --setCounts[slot][type];
    Say("power_faults: PowerClearRequest(%p,%d) granted, now set %d time(s)\n", request, type,
        setCounts[slot][type]);
    return TRUE;
}

// At the program's end (ExitProcess detaches the DLL on the thread that ends it): every set
// cleared. A power request's handle closed by the end of the process would release it on Windows
// too, but the program lets go of it in the open, before it ends.
void ReportWhatIsHeldAtExit() {
    if (!countingRequests) {
        return;
    }
    int held = 0;
    for (int slot = 0; slot < 8; ++slot) {
        for (int type = 0; type < kRequestTypes; ++type) {
            if (setCounts[slot][type] != 0) {
                Say("power_faults: FAIL at exit, request %p type %d still set %d time(s)\n",
                    grantedRequests[slot], type, setCounts[slot][type]);
                ++held;
            }
        }
    }
    if (held == 0) {
        Say("power_faults: at exit, nothing held\n");
    }
}

BOOL WINAPI FakeAdjustTokenPrivileges(HANDLE token,
                                      BOOL disableAll,
                                      PTOKEN_PRIVILEGES newState,
                                      DWORD length,
                                      PTOKEN_PRIVILEGES previousState,
                                      PDWORD returnLength) {
    const BOOL done =
        realAdjustTokenPrivileges(token, disableAll, newState, length, previousState, returnLength);
    Say("power_faults: AdjustTokenPrivileges leaves ERROR_NOT_ALL_ASSIGNED\n");
    SetLastError(ERROR_NOT_ALL_ASSIGNED);
    return done;
}

BOOL WINAPI FakeExitWindowsEx(UINT flags, DWORD reason) {
    Say("power_faults: ExitWindowsEx(%08x,%08lx) refused\n", flags,
        static_cast<unsigned long>(reason));
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
}

// Points the program's import of dll!name at replacement; the previous target is returned in
// original. False when the program does not import it.
bool Patch(const char* dll, const char* name, void* replacement, void** original) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         module->Name != 0; ++module) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + module->Name), dll) != 0) {
            continue;
        }
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) {
                continue;
            }
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE,
                           &protection);
            *original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection,
                           &protection);
            return true;
        }
    }
    Say("power_faults: the program does not import %s!%s\n", dll, name);
    return false;
}

template <typename Function>
bool PatchAs(const char* dll, const char* name, Function replacement, Function& original) {
    void* previous = nullptr;
    if (!Patch(dll, name, reinterpret_cast<void*>(replacement), &previous)) {
        return false;
    }
    original = reinterpret_cast<Function>(previous);
    return true;
}

bool Install() {
    char faults[256] = {};
    GetEnvironmentVariableA("POWER_FAULTS", faults, sizeof(faults));
    Say("power_faults: POWER_FAULTS=%s\n", faults);
    bool ok = true;
    for (char* fault = std::strtok(faults, ","); fault != nullptr;
         fault = std::strtok(nullptr, ",")) {
        if (std::strcmp(fault, "aoac=0") == 0 || std::strcmp(fault, "aoac=1") == 0 ||
            std::strcmp(fault, "aoac=fail") == 0) {
            aoac = std::strcmp(fault, "aoac=fail") == 0 ? kAoAcFails : fault[5] - '0';
            ok = PatchAs("ntdll.dll", "NtPowerInformation", &FakeNtPowerInformation,
                         realNtPowerInformation) &&
                 ok;
        } else if (std::strncmp(fault, "power=", 6) == 0) {
            const BYTE source = std::strcmp(fault + 6, "mains") == 0     ? kOnMains
                                : std::strcmp(fault + 6, "battery") == 0 ? kOnBattery
                                : std::strcmp(fault + 6, "unknown") == 0 ? kPowerSourceUnknown
                                                                         : kNoSuchSource;
            powerSource = OpenPowerSource(true);
            if (source == kNoSuchSource || powerSource == nullptr) {
                Say("power_faults: no power source %s\n", fault + 6);
                ok = false;
                continue;
            }
            *powerSource = source;
            ok = PatchAs("kernel32.dll", "GetSystemPowerStatus", &FakeGetSystemPowerStatus,
                         realGetSystemPowerStatus) &&
                 ok;
        } else if (std::strcmp(fault, "requests") == 0) {
            countingRequests = true;
            ok = PatchAs("kernel32.dll", "PowerCreateRequest", &FakePowerCreateRequest,
                         realPowerCreateRequest) &&
                 PatchAs("kernel32.dll", "PowerSetRequest", &FakePowerSetRequest,
                         realPowerSetRequest) &&
                 PatchAs("kernel32.dll", "PowerClearRequest", &FakePowerClearRequest,
                         realPowerClearRequest) &&
                 ok;
        } else if (std::strcmp(fault, "privilege") == 0) {
            ok = PatchAs("advapi32.dll", "AdjustTokenPrivileges", &FakeAdjustTokenPrivileges,
                         realAdjustTokenPrivileges) &&
                 ok;
        } else if (std::strcmp(fault, "exitwindows") == 0) {
            ok = Patch("user32.dll", "ExitWindowsEx", reinterpret_cast<void*>(&FakeExitWindowsEx),
                       &realExitWindowsEx) &&
                 ok;
        } else {
            Say("power_faults: unknown fault %s\n", fault);
            ok = false;
        }
    }
    return ok;
}

}  // namespace

// A DLL that could not make every change fails to load, which the driver reports.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        return Install() ? TRUE : FALSE;
    }
    if (reason == DLL_PROCESS_DETACH) {
        ReportWhatIsHeldAtExit();
    }
    return TRUE;
}
