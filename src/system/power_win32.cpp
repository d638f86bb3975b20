// The Windows power service: a forced power-off through ExitWindowsEx, after enabling the
// shutdown privilege that the NT family requires of the calling process.
#include <windows.h>

#include "system/power.h"

namespace {

// A refused power-off leaves the window showing 1 and says nothing on screen; the reason goes
// to the debug output, where DebugView (or a debugger) attached to the session shows it.
void ReportRefusal(const wchar_t* what, DWORD error) {
    // user32's formatter: the C runtime's would add more to the program than the rest of this
    // file. The line stays under its 1024 characters.
    wchar_t line[160];
    wsprintfW(line, L"shutdown-timer: power-off refused: %s (error %lu) 未能关机\n", what,
              static_cast<unsigned long>(error));
    OutputDebugStringW(line);
}

// Closes the process token on every path out of EnableShutdownPrivilege.
class ScopedHandle {
   public:
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ~ScopedHandle() {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }

   private:
    HANDLE handle_;
};

bool IsNtFamily() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExW(&version)) {
        // Every Windows this program still runs on is NT.
        return true;
    }
    return version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// True when the privilege is enabled, or not needed outside the NT family.
bool EnableShutdownPrivilege() {
    if (!IsNtFamily()) {
        return true;
    }
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        ReportRefusal(L"OpenProcessToken", GetLastError());
        return false;
    }
    const ScopedHandle tokenCloser(token);
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
        ReportRefusal(L"LookupPrivilegeValueW", GetLastError());
        return false;
    }
    // AdjustTokenPrivileges succeeds even when the token lacks the privilege; only the last
    // error (ERROR_NOT_ALL_ASSIGNED) tells.
    // A standard account on a server, or a policy that keeps the right from the user, is where
    // this happens.
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    const DWORD error = GetLastError();
    if (error != ERROR_SUCCESS) {
        ReportRefusal(L"SeShutdownPrivilege not granted", error);
        return false;
    }
    return true;
}

}  // namespace

bool ShutDownSystem(ShutdownKind /*kind*/, bool force) {
    const bool nt = IsNtFamily();
    if (nt && !EnableShutdownPrivilege()) {
        return false;
    }
    UINT flags = nt ? EWX_POWEROFF : EWX_SHUTDOWN;
    if (force) {
        flags |= EWX_FORCE;
    }
    // A planned shutdown, so the system's event log does not record an unexpected one.
    const DWORD reason =
        SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_MINOR_OTHER | SHTDN_REASON_FLAG_PLANNED;
    if (!ExitWindowsEx(flags, reason)) {
        ReportRefusal(L"ExitWindowsEx", GetLastError());
        return false;
    }
    return true;
}
