/*
 * Turns the session's display variables and installed Qt platform plugins into a QT_QPA_PLATFORM
 * value or a sentence on why no window can open. A platform the user set is kept. Otherwise X11
 * with its plugin comes first, with Wayland listed after it when usable, then Wayland alone, and
 * each remaining case names what is missing. UnreachableDisplayProblem reruns ChooseDisplay to
 * learn what Qt will try and words its message by that.
 */
#include "app/display_choice.h"

#include <initializer_list>

namespace {

// Appends rather than concatenating temporaries: GCC 12 at -O3 warns (-Wrestrict) about its
// own inlined operator+ of a literal and a temporary string, a false alarm that -Werror makes
// fatal in the release build.
std::string Joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
        text.append(part);
    }
    return text;
}

constexpr std::string_view kNoWaylandPlugin =
    "WAYLAND_DISPLAY is set, but Qt's Wayland platform plugin is not installed (package "
    "qt6-wayland)";

}  // namespace

DisplayChoice ChooseDisplay(const DisplayEnvironment& environment) {
    const bool hasX = !environment.xDisplay.empty();
    const bool hasWayland = !environment.waylandDisplay.empty();
    const std::string_view requested = environment.requestedPlatform;
    // A prefix match, so a list such as "xcb;wayland" is checked only for DISPLAY.
    if (requested.starts_with("xcb")) {
        if (!hasX) {
            return {"", "QT_QPA_PLATFORM asks for X11 (xcb), but DISPLAY is not set"};
        }
        return {};
    }
    if (requested.starts_with("wayland")) {
        if (!hasWayland) {
            return {"", "QT_QPA_PLATFORM asks for Wayland, but WAYLAND_DISPLAY is not set"};
        }
        if (!environment.waylandPluginInstalled) {
            return {"", std::string(kNoWaylandPlugin)};
        }
        return {};
    }
    if (!requested.empty()) {
        return {};  // offscreen, vnc, eglfs …: the user knows where the window goes
    }

    if (hasX && environment.xPluginInstalled) {
        // With both displays and both plugins, "xcb;wayland" lets Qt fall back to Wayland when X
        // cannot be reached.
        return {hasWayland && environment.waylandPluginInstalled ? "xcb;wayland" : "xcb", ""};
    }
    if (hasWayland && environment.waylandPluginInstalled) {
        return {"wayland", ""};
    }
    if (!hasX && !hasWayland) {
        return {"", "neither DISPLAY nor WAYLAND_DISPLAY is set; run it from a desktop session"};
    }
    if (hasWayland && !hasX) {
        return {"", Joined({kNoWaylandPlugin, ", and DISPLAY is not set for X11"})};
    }
    // DISPLAY is set without the xcb plugin here; a set WAYLAND_DISPLAY means its plugin is
    // missing too, or the Wayland branch would have returned.
    std::string problem = "DISPLAY is set, but Qt's X11 platform plugin (xcb) is not installed";
    if (hasWayland) {
        problem += ", nor is its Wayland one (package qt6-wayland)";
    }
    return {"", problem};
}

std::string UnreachableDisplayProblem(const DisplayEnvironment& environment) {
    const DisplayChoice choice = ChooseDisplay(environment);
    // Empty when the user's own QT_QPA_PLATFORM stands, which is then what Qt tries.
    const std::string_view platforms =
        choice.platforms.empty() ? environment.requestedPlatform : choice.platforms;
    const bool triedX = platforms.starts_with("xcb");
    // X counts only when listed first, Wayland anywhere in the list.
    const bool triedWayland = platforms.find("wayland") != std::string_view::npos;
    if (triedX && triedWayland) {
        return Joined({"cannot connect to the X display \"", environment.xDisplay,
                       "\" nor to the Wayland display \"", environment.waylandDisplay, "\""});
    }
    if (triedX) {
        return Joined(
            {"cannot connect to the X display \"", environment.xDisplay, "\" named by DISPLAY"});
    }
    if (triedWayland) {
        return Joined({"cannot connect to the Wayland display \"", environment.waylandDisplay,
                       "\" named by WAYLAND_DISPLAY"});
    }
    return Joined({"Qt's platform plugin \"", platforms, "\" could not be started"});
}
