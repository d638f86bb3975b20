// A DLL that nobody should load: copies of it are planted beside a copy of the program, under
// the names of DLLs the program or Wine might look for, as someone could leave them in a
// Downloads folder. Wine's loader trace tells whether one was loaded; it does nothing itself.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) {
    return TRUE;
}
