#include "app/display_choice.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

constexpr std::string_view kNoWaylandPlugin =
    "WAYLAND_DISPLAY is set, but Qt's Wayland platform plugin is not installed (package "
    "qt6-wayland)";

}  // namespace

DisplayChoice ChooseDisplay(const DisplayEnvironment& environment) {
    const bool hasX = !environment.xDisplay.empty();
    const bool hasWayland = !environment.waylandDisplay.empty();
    const std::string_view requested = environment.requestedPlatform;
    if (StartsWith(requested, "xcb")) {
        if (!hasX) {
            return {"", "QT_QPA_PLATFORM asks for X11 (xcb), but DISPLAY is not set"};
        }
        return {};
    }
    if (StartsWith(requested, "wayland")) {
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
        return {hasWayland && environment.waylandPluginInstalled ? "xcb;wayland" : "xcb", ""};
    }
    if (hasWayland && environment.waylandPluginInstalled) {
        return {"wayland", ""};
    }
    if (!hasX && !hasWayland) {
        return {"", "neither DISPLAY nor WAYLAND_DISPLAY is set; run it from a desktop session"};
    }
    if (hasWayland && !hasX) {
        return {"", std::string(kNoWaylandPlugin) + ", and DISPLAY is not set for X11"};
    }
    std::string problem = "DISPLAY is set, but Qt's X11 platform plugin (xcb) is not installed";
    if (hasWayland) {
        problem += ", nor is its Wayland one (package qt6-wayland)";
    }
    return {"", problem};
}

std::string UnreachableDisplayProblem(const DisplayEnvironment& environment) {
    const DisplayChoice choice = ChooseDisplay(environment);
    const std::string_view platforms =
        choice.platforms.empty() ? environment.requestedPlatform : choice.platforms;
    const bool triedX = StartsWith(platforms, "xcb");
    const bool triedWayland = platforms.find("wayland") != std::string_view::npos;
    if (triedX && triedWayland) {
        return "cannot connect to the X display " + Quoted(environment.xDisplay) +
               " nor to the Wayland display " + Quoted(environment.waylandDisplay);
    }
    if (triedX) {
        return "cannot connect to the X display " + Quoted(environment.xDisplay) +
               " named by DISPLAY";
    }
    if (triedWayland) {
        return "cannot connect to the Wayland display " + Quoted(environment.waylandDisplay) +
               " named by WAYLAND_DISPLAY";
    }
    return "Qt's platform plugin " + Quoted(platforms) + " could not be started";
}
