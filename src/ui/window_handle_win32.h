// The Win32 window handle type, declared here so that headers need no <windows.h>.
#pragma once

struct HWND__;
using WindowHandle = HWND__*;
