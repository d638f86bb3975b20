// power_faults.dll: makes Wine answer the program's power calls as other machines would. The
// driver loads it into the running shutdown-timer.exe; it rewrites the program's import table
// for the chosen calls, so the program itself is the released build, untouched. What to change
// comes from POWER_FAULTS in the program's environment, a comma-separated list of:
//   aoac=0 | aoac=1  NtPowerInformation(SystemPowerCapabilities) reports AoAc so (Modern Standby)
//   requests         power requests are created, set and cleared as on Windows (Wine's are stubs)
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

NtPowerInformationFunction realNtPowerInformation = nullptr;
PowerCreateRequestFunction realPowerCreateRequest = nullptr;
PowerSetRequestFunction realPowerSetRequest = nullptr;
PowerSetRequestFunction realPowerClearRequest = nullptr;
AdjustTokenPrivilegesFunction realAdjustTokenPrivileges = nullptr;
void* realExitWindowsEx = nullptr;

int aoac = -1;  // -1: as Wine reports it
// The requests this DLL granted: events, real handles that the program may close.
HANDLE grantedRequests[8] = {};

void Say(const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    OutputDebugStringA(line);
}

bool IsGranted(HANDLE request) {
    for (const HANDLE granted : grantedRequests) {
        if (granted != nullptr && granted == request) {
            return true;
        }
    }
    return false;
}

LONG NTAPI FakeNtPowerInformation(POWER_INFORMATION_LEVEL level,
                                  PVOID input,
                                  ULONG inputLength,
                                  PVOID output,
                                  ULONG outputLength) {
    const LONG status = realNtPowerInformation(level, input, inputLength, output, outputLength);
    if (status >= 0 && level == SystemPowerCapabilities &&
        outputLength >= sizeof(SYSTEM_POWER_CAPABILITIES)) {
        auto* capabilities = static_cast<SYSTEM_POWER_CAPABILITIES*>(output);
        capabilities->spare2[2] = static_cast<BYTE>(aoac);  // AoAc
        Say("power_faults: SystemPowerCapabilities with AoAc %d\n", aoac);
    }
    return status;
}

HANDLE WINAPI FakePowerCreateRequest(PREASON_CONTEXT context) {
    realPowerCreateRequest(context);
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

BOOL WINAPI FakePowerSetRequest(HANDLE request, POWER_REQUEST_TYPE type) {
    realPowerSetRequest(request, type);
    Say("power_faults: PowerSetRequest(%p,%d) granted %d\n", request, type, IsGranted(request));
    return IsGranted(request);
}

BOOL WINAPI FakePowerClearRequest(HANDLE request, POWER_REQUEST_TYPE type) {
    realPowerClearRequest(request, type);
    Say("power_faults: PowerClearRequest(%p,%d) granted %d\n", request, type, IsGranted(request));
    return IsGranted(request);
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
        if (std::strcmp(fault, "aoac=0") == 0 || std::strcmp(fault, "aoac=1") == 0) {
            aoac = fault[5] - '0';
            ok = PatchAs("ntdll.dll", "NtPowerInformation", &FakeNtPowerInformation,
                         realNtPowerInformation) &&
                 ok;
        } else if (std::strcmp(fault, "requests") == 0) {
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
    return TRUE;
}
