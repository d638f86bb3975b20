// What every scenario of the end-to-end driver uses: the report of checks, waiting, the program
// under test and its controls, input as a user gives it, notices, the ink of drawn text, and the
// program's relay trace.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ui/layout.h"

namespace driver {

// How long the driver waits for something that a working program does at once: its window
// appears, a key or a click is handled, a notice opens or closes, a tick is written to the
// trace. A wait ends as soon as its condition holds, so this bound costs nothing when the program
// is right; it only decides how long a broken one keeps the test (a wrong Tab order costs it
// once per key). Ten seconds is over four times the longest such wait seen on a 2-core machine
// with one core kept busy (2.2 s, in 20 runs), so that a slow machine is not reported as a
// broken program.
inline constexpr DWORD kPromptlyMs = 10000;

// Reports one check, printf style; the driver's exit code counts the failed ones.
void Check(bool passed, const char* format, ...);
int FailureCount();

std::string Utf8(std::wstring_view text);
std::string WindowText(HWND window);
std::string ClassName(HWND window);

// Wine starts a program in seconds, more while other prefixes start beside it; the driver is
// started with the program and waits this long for its window.
inline constexpr DWORD kProgramStartMs = 60000;

// Polls until the condition holds or the time is up, serving the driver's own window (if any)
// meanwhile. True when the condition held.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = kPromptlyMs);
// The longest wait bounded by kPromptlyMs that ended with its condition holding: printed at the
// end of a run, to see how much room that bound leaves.
ULONGLONG LongestPromptWaitMs();

// The program under test: its window, its controls by layout name, its thread and process.
struct Program {
    HWND window = nullptr;
    DWORD thread = 0;
    DWORD process = 0;
    std::map<Control, HWND> controls;
};

extern Program program;
// The DPI the window is expected at: the prefix's LogPixels (or the one it was moved to).
extern UINT expectedDpi;

// Finds the window by its caption and maps its controls; false when it never appears.
bool FindProgram();
// Loads a DLL into the running program (LoadLibraryW on a thread of its own, started from
// here); false when it did not load.
bool InjectDll(const wchar_t* path);
// Maps each control by the rectangle the layout table gives it, scaled to the expected DPI, so a
// control that is missing, misplaced or of the wrong size is reported as not found.
void MapControls();
HWND Child(Control control);
RECT ClientRectOf(HWND child);
// Within a pixel of the table's value scaled to the expected DPI: the exact value at 96 DPI.
bool NearScaled(long actual, int32_t tableValue);
std::string NameOf(HWND window);
HWND FocusedWindow();
bool IsChecked(Control radio);
bool BringToFront();

// ---- input, as a user gives it ----

// Presses and releases a key (with Shift held when asked). The key is queued for the program,
// which handles it in its own time: a check that follows waits for the key's effect.
void PressKey(WORD key, bool shift = false);
void MoveMouseTo(HWND target);
// Presses or releases the left button over the middle of a window.
void SendMouseButton(HWND at, bool down);
// A click, or a quick double click, on the middle of a window.
void Click(HWND target, int times = 1);
// Replaces an edit box's text by typing it; false when the box never showed the text.
bool TypeInto(Control edit, std::string_view utf8Text);

// ---- notices ----

struct Notice {
    HWND box = nullptr;
    std::string text;
    std::vector<HWND> buttons;
};

// The program's open notice, or null.
HWND FindNoticeBox();
Notice ReadNotice(HWND box);
// Waits for a notice; empty text when none came.
Notice WaitForNotice(DWORD timeoutMs = kPromptlyMs);
// Presses Enter on the notice and waits until the window is usable again.
void DismissNotice(const Notice& notice);

// ---- drawn text ----

// Where a label's text sits: the dark pixels' bounding box, read back from the screen.
struct InkBox {
    bool any = false;
    int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
};

InkBox InkIn(HDC dc, const RECT& area);
InkBox InkOf(HWND label);
// The ink of a text that the driver draws itself in the window's font face at a given height.
InkBox DrawnInk(std::string_view utf8Text, LONG height);
// Waits until the window has nothing left to paint and the label's ink holds still.
bool WaitUntilDrawn(HWND label);

// ---- files and the relay trace ----

std::string ReadWholeFile(const wchar_t* path);
int CountInFile(const wchar_t* path, const char* needle);

// One call that the program's own code made, as Wine's relay trace of it writes it:
//   599.892:002c:Call user32.SetWindowTextW(00010088,0021f218 L"60") ret=140003756
struct TracedCall {
    int64_t ms = 0;            // the trace's timestamp
    std::string name;          // "user32.SetWindowTextW"
    std::string args;          // what is between the parentheses
    HWND window() const;       // the first argument, read as a window
    std::string text() const;  // the first wide string argument, as Wine writes it
};

// Every call the program's code made so far (the program is mapped at 0x140000000, Wine's own
// code elsewhere), in order; a line still being written is left for the next read.
std::vector<TracedCall> ReadProgramCalls(const wchar_t* trace);

}  // namespace driver
