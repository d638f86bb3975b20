// The power source that power_faults.dll makes GetSystemPowerStatus report, shared between the
// DLL (inside the program) and the driver, which changes it during a countdown and then sends
// the program the broadcast Windows sends when the machine is plugged in or unplugged.
#pragma once

#include <windows.h>

// SYSTEM_POWER_STATUS.ACLineStatus.
inline constexpr BYTE kOnBattery = 0;
inline constexpr BYTE kOnMains = 1;
inline constexpr BYTE kPowerSourceUnknown = 255;
inline constexpr BYTE kNoSuchSource = 2;

// One byte of named shared memory, in the Wine prefix's namespace: the DLL creates it, the
// driver opens it. Null when it cannot be had. Mapped for the life of the process.
inline volatile BYTE* OpenPowerSource(bool create) {
    constexpr wchar_t kName[] = L"shutdown-timer-tests.power-source";
    const HANDLE mapping =
        create ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1, kName)
               : OpenFileMappingW(FILE_MAP_WRITE, FALSE, kName);
    if (mapping == nullptr) {
        return nullptr;
    }
    return static_cast<volatile BYTE*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 1));
}
