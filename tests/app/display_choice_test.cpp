/*
 * Checks that ChooseDisplay turns a display environment into a list of platforms and a problem
 * text, and that UnreachableDisplayProblem names the display that could not be reached. Each table
 * case is run under its own description, so a failure says which case it was.
 */
#include "app/display_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ChoiceCase {
    const char* what;
    DisplayEnvironment environment;
    std::string platforms;
    std::string problemMentions;  // empty: no problem
};

TEST(DisplayChoice, X11FirstThenWaylandAndTheRealCauseWhenNeither) {
    // Each environment gives, in order, the platform asked for, DISPLAY, WAYLAND_DISPLAY, and
    // whether the xcb and the Wayland plugin are there. With both displays and both plugins the
    // list is "xcb;wayland", X11 first. Any platform asked for leaves the list empty.
    const ChoiceCase cases[] = {
        {"X11 session", {"", ":0", "", true, true}, "xcb", ""},
        {"Wayland session with XWayland", {"", ":0", "wayland-0", true, true}, "xcb;wayland", ""},
        {"Wayland session, no Wayland plugin", {"", ":0", "wayland-0", true, false}, "xcb", ""},
        {"Wayland without XWayland", {"", "", "wayland-0", true, true}, "wayland", ""},
        {"Wayland without XWayland nor plugin",
         {"", "", "wayland-0", true, false},
         "",
         "qt6-wayland"},
        {"no session at all", {"", "", "", true, true}, "", "neither DISPLAY nor WAYLAND_DISPLAY"},
        {"X11 without the xcb plugin", {"", ":0", "", false, true}, "", "(xcb) is not installed"},
        {"user asks for xcb without DISPLAY", {"xcb", "", "wayland-0", true, true}, "", "DISPLAY"},
        {"user asks for Wayland", {"wayland", ":0", "wayland-0", true, true}, "", ""},
        {"user asks for Wayland, no plugin",
         {"wayland", ":0", "wayland-0", true, false},
         "",
         "qt6-wayland"},
        {"user asks for offscreen", {"offscreen", "", "", false, false}, "", ""},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DisplayChoice choice = ChooseDisplay(c.environment);
        EXPECT_EQ(choice.platforms, c.platforms);
        if (c.problemMentions.empty()) {
            EXPECT_EQ(choice.problem, "");
        } else {
            // Only the fragment has to appear, so the wording around it can change; on failure the
            // whole problem text is printed.
            EXPECT_NE(choice.problem.find(c.problemMentions), std::string::npos) << choice.problem;
        }
    }
}

TEST(DisplayChoice, AnUnreachableDisplayIsNamed) {
    EXPECT_EQ(UnreachableDisplayProblem({"", ":4711", "", true, true}),
              "cannot connect to the X display \":4711\" named by DISPLAY");
    EXPECT_EQ(UnreachableDisplayProblem({"", "", "wayland-9", true, true}),
              "cannot connect to the Wayland display \"wayland-9\" named by WAYLAND_DISPLAY");
    // With both variables set, one sentence names the X display first and the Wayland display
    // after it.
    EXPECT_EQ(UnreachableDisplayProblem({"", ":4711", "wayland-9", true, true}),
              "cannot connect to the X display \":4711\" nor to the Wayland display "
              "\"wayland-9\"");
}

}  // namespace
