// The window at a display scale other than 100 %: its DPI, outer size and centring, every
// control's rectangle and the text size; then, when asked, the move to a monitor of another DPI.
#include <windows.h>

#include <string>

#include "driver_support_win32.h"
#include "scenarios_win32.h"
#include "ui/layout.h"

namespace driver {

namespace {

// The DPI of the program's window as the system reports it (Windows 10 1607 and Wine have it).
UINT ProgramWindowDpi() {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    const auto getDpiForWindow =
        reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return getDpiForWindow != nullptr ? getDpiForWindow(program.window) : 0;
}

// Every control's rectangle, scaled from the table, and the text size.
void CheckScaledControls() {
    MapControls();
    for (const ControlSpec& spec : Controls()) {
        if (spec.kind == ControlKind::Timer) {
            continue;
        }
        const HWND child = Child(spec.control);
        const RECT rect = child != nullptr ? ClientRectOf(child) : RECT{};
        Check(child != nullptr, "%s at (%ld, %ld), %ldx%ld: the table's (%d, %d), %dx%d scaled",
              std::string(spec.name).c_str(), rect.left, rect.top, rect.right - rect.left,
              rect.bottom - rect.top, spec.rect.left, spec.rect.top, spec.rect.width,
              spec.rect.height);
    }
    CheckTextSize();
}

// Windows sends WM_DPICHANGED when the window is dragged to a monitor of another scale, with the
// rectangle it suggests. Wine has a single screen and never sends it, so the driver does, with
// the rectangle written into the program's own memory, where Windows passes it.
bool SendDpiChanged(UINT dpi, const RECT& suggested) {
    const HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, program.process);
    if (process == nullptr) {
        return false;
    }
    void* remote = VirtualAllocEx(process, nullptr, sizeof(suggested), MEM_COMMIT | MEM_RESERVE,
                                  PAGE_READWRITE);
    bool sent = remote != nullptr &&
                WriteProcessMemory(process, remote, &suggested, sizeof(suggested), nullptr);
    DWORD_PTR result = 0;
    sent = sent && SendMessageTimeoutW(program.window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                                       reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 5000,
                                       &result) != 0;
    if (remote != nullptr) {
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return sent;
}

}  // namespace

// At the prefix's DPI: the window's DPI, its outer size and centring, every control's rectangle
// scaled from the table, and the text size. Then, when asked, the move to a monitor of another
// DPI: the window takes the suggested rectangle and lays itself out again for that DPI.
void CheckScaledLayout(UINT movedToDpi) {
    const UINT dpi = ProgramWindowDpi();
    Check(dpi == expectedDpi, "the window is at %u DPI (expected %u)", dpi, expectedDpi);
    RECT frame{};
    GetWindowRect(program.window, &frame);
    const long width = frame.right - frame.left;
    const long height = frame.bottom - frame.top;
    Check(NearScaled(width, kWindowWidth) && NearScaled(height, kWindowHeight),
          "outer size %ldx%ld, the table's %dx%d scaled to %u DPI", width, height, kWindowWidth,
          kWindowHeight, expectedDpi);
    Check(frame.left == (GetSystemMetrics(SM_CXSCREEN) - width) / 2 &&
              frame.top == (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
          "window at (%ld, %ld), centred on the %dx%d screen", frame.left, frame.top,
          GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    CheckScaledControls();

    if (movedToDpi != 0) {
        expectedDpi = movedToDpi;
        const RECT suggested{40, 30, 40 + MulDiv(kWindowWidth, static_cast<int>(movedToDpi), 96),
                             30 + MulDiv(kWindowHeight, static_cast<int>(movedToDpi), 96)};
        Check(SendDpiChanged(movedToDpi, suggested), "WM_DPICHANGED to %u DPI delivered",
              movedToDpi);
        // The message was sent, not posted: the window has handled it by now.
        GetWindowRect(program.window, &frame);
        Check(EqualRect(&frame, &suggested) != 0,
              "after the move to %u DPI the window takes the suggested (%ld, %ld), %ldx%ld "
              "(it is at (%ld, %ld), %ldx%ld)",
              movedToDpi, suggested.left, suggested.top, suggested.right - suggested.left,
              suggested.bottom - suggested.top, frame.left, frame.top, frame.right - frame.left,
              frame.bottom - frame.top);
        CheckScaledControls();
    }
    PressKey(VK_ESCAPE);
    Check(WaitUntil([] { return !IsWindow(program.window); }), "Esc closes the window");
}

}  // namespace driver
