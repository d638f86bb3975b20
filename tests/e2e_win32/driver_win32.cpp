// Drives the real shutdown-timer.exe as a user would, from another process in the same Wine
// prefix: finds its window by caption, reads its controls, types, clicks and presses keys with
// SendInput, reads its controls' accessible names, reads and dismisses its notices, and reads
// what the program did from its relay trace. The expectations come from the core's layout
// table. Usage: driver_win32.exe SCENARIO [TRACE_FILE],
// driver_win32.exe abandon|refusal|power-source TRACE_FILE [POWER_FAULTS_DLL],
// driver_win32.exe dpi DPI [DPI_MOVED_TO] or driver_win32.exe hold READY_FILE; exit code 0 when
// every check passed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver_support_win32.h"
#include "scenarios_win32.h"
#include "ui/layout.h"

int wmain(int argc, wchar_t** argv) {
    using namespace driver;
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: driver_win32 layout|keyboard|notices|countdown|abandon|links "
            "[trace]\n       driver_win32 abandon|refusal|power-source TRACE [POWER_FAULTS_DLL]\n"
            "       driver_win32 dpi DPI [DPI_MOVED_TO]\n       driver_win32 hold READY_FILE\n");
        return 2;
    }
    const std::wstring scenario = argv[1];
    // The first process of a Wine session starts Wine's own (wineboot, services, explorer, …),
    // which inherit its environment, working folder and standard error. The test starts its
    // session with this, so that the program is never that first process and its trace holds
    // its own calls alone. It writes READY_FILE once running (Wine's own processes are up by
    // then) and stays until the session is ended.
    if (scenario == L"hold") {
        if (argc < 3) {
            return 2;
        }
        const HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        if (ready == INVALID_HANDLE_VALUE) {
            return 1;
        }
        CloseHandle(ready);
        Sleep(INFINITE);
        return 0;
    }
    // Coordinates as the program, which is DPI aware, has them, not scaled for an unaware one.
    SetProcessDPIAware();
    const wchar_t* trace = argc >= 3 ? argv[2] : nullptr;
    if (scenario == L"dpi" && argc >= 3) {
        expectedDpi = static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10));
    }
    // These read what the program did from its relay trace.
    const bool needsTrace = scenario == L"notices" || scenario == L"countdown" ||
                            scenario == L"abandon" || scenario == L"links" ||
                            scenario == L"refusal" || scenario == L"power-source";
    if (needsTrace && trace == nullptr) {
        std::fprintf(stderr, "the scenario needs the program's relay trace\n");
        return 2;
    }
    if ((scenario == L"refusal" || scenario == L"power-source") && argc < 4) {
        std::fprintf(stderr, "the scenario needs power_faults.dll\n");
        return 2;
    }
    if (!FindProgram()) {
        Check(false, "no window with the caption \"%s\"", std::string(kWindowCaption).c_str());
        return 1;
    }
    if (scenario == L"layout") {
        CheckLayout();
        CheckResources();
        CheckLabelText();
        CheckTextSize();
        CheckAccessibleNames(trace);
    } else if (scenario == L"dpi") {
        CheckScaledLayout(argc >= 4 ? static_cast<UINT>(std::wcstoul(argv[3], nullptr, 10)) : 0);
    } else if (scenario == L"keyboard") {
        CheckKeyboard();
    } else if (scenario == L"notices") {
        CheckNotices(trace);
    } else if (scenario == L"countdown") {
        CheckCountdown(trace);
    } else if (scenario == L"abandon") {
        CheckAbandon(trace, argc >= 4 ? argv[3] : nullptr);
    } else if (scenario == L"refusal") {
        CheckRefusal(trace, argv[3]);
    } else if (scenario == L"power-source") {
        CheckPowerSource(trace, argv[3]);
    } else if (scenario == L"links") {
        CheckLinks(trace);
    } else {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }
    std::printf("     longest wait for the program: %llu ms (bound %lu ms)\n",
                static_cast<unsigned long long>(LongestPromptWaitMs()), kPromptlyMs);
    return FailureCount() == 0 ? 0 : 1;
}
