// Start of the Windows program: the main window and the event loop.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "app/countdown_state.h"
#include "system/keep_awake.h"
#include "ui/layout.h"
#include "ui/main_window_win32.h"
#include "ui/wide_text_win32.h"

namespace {

// A portable program is mostly started from the Downloads folder, where a planted DLL would be
// found before the system's own. Every DLL loaded from here on (visual styles, the shell behind
// the link labels, the accessibility layer) comes from System32 only; the imports are never
// looked for next to the program anyway: they are known DLLs, and comctl32 6.0 comes from the
// side-by-side store. Windows 7 has the function only with KB2533623, so it is looked up; without
// it, at least the current folder is taken out of the search.
// The first constructor to run, before the C runtime's own: the stack protector's seeding is one
// of those, and it loads the system's crypto provider.
[[gnu::constructor(101)]] void RestrictDllSearchToSystem() {
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    const auto setDefaultDllDirectories =
        reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories == nullptr ||
        !setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        SetDllDirectoryW(L"");
    }
}

// COM for this thread, a single-threaded apartment (the window's), for as long as the program
// runs: the accessibility annotations are made through it. Without it the program runs all the
// same.
class ComApartment {
   public:
    ComApartment()
        : initialised_(SUCCEEDED(
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (initialised_) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

   private:
    bool initialised_;
};

// Enter never reaches the window: the dialog manager would otherwise turn it into a click of a
// focused push button, and Enter is meant to do nothing here.
bool IsEnterKey(const MSG& message) {
    return (message.message == WM_KEYDOWN || message.message == WM_KEYUP) &&
           message.wParam == VK_RETURN;
}

int ProgramEntry(int showCommand) {
    CountdownSeconds = 0;
    const ComApartment com;
    INITCOMMONCONTROLSEX commonControls{sizeof(commonControls), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&commonControls);

    const HWND window = CreateMainWindow(showCommand);
    if (window == nullptr) {
        MessageBoxW(nullptr, L"无法创建主窗口，程序将退出。", WidenUtf8(kWindowCaption).c_str(),
                    MB_OK | MB_ICONERROR);
        return -1;
    }
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        const HWND mainWindow = MainWindow();
        if (mainWindow != nullptr &&
            (message.hwnd == mainWindow || IsChild(mainWindow, message.hwnd))) {
            if (IsEnterKey(message) || IsDialogMessageW(mainWindow, &message)) {
                continue;
            }
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A window closed during a countdown lets go of the power request here, in the open, rather
    // than leaving it to the end of the process.
    KeepSystemAwake(false);
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/,
                    HINSTANCE /*previous*/,
                    PWSTR /*commandLine*/,
                    int showCommand) {
    return ProgramEntry(showCommand);
}
