// Used by the Linux program only: which windowing system it shows its window on, and what to
// say when it can show it nowhere. Decided from the session's variables and the installed Qt
// platform plugins.
#pragma once

#include <string>
#include <string_view>

struct DisplayEnvironment {
    std::string_view requestedPlatform;   // QT_QPA_PLATFORM; empty when the user set none
    std::string_view xDisplay;            // DISPLAY
    std::string_view waylandDisplay;      // WAYLAND_DISPLAY
    bool xPluginInstalled = false;        // Qt's xcb platform plugin
    bool waylandPluginInstalled = false;  // Qt's Wayland platform plugin (qt6-wayland)
};

struct DisplayChoice {
    // The value for QT_QPA_PLATFORM, a list tried in order; empty to leave it as it is.
    std::string platforms;
    // Why no window can be opened; empty when one can be tried.
    std::string problem;
};

// X11 first, also in a Wayland session (through XWayland): there the desktop draws the frame
// of a fixed-size window without a maximise button and lets the program centre its window.
// Native Wayland is the fallback where there is no X server. A platform the user asked for is
// kept, and only checked for the variable it needs.
DisplayChoice ChooseDisplay(const DisplayEnvironment& environment);

// What to say when the chosen display was named but could not be opened.
std::string UnreachableDisplayProblem(const DisplayEnvironment& environment);
