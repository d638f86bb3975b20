# Tests of the Linux program: the real Qt window driven with key and mouse events on the
# offscreen platform, and the logind power service against a mock logind on a private bus.
find_package(Qt6 REQUIRED COMPONENTS Test DBus)
# The distribution's Python, which has python3-dbusmock, before any other on the PATH.
find_program(SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(SYSTEM_PYTHON3 python3 REQUIRED)

# The window with the fake power, keep-awake and clock services of tests/fakes: nothing here
# reaches logind.
add_executable(qt_window_tests ${CMAKE_CURRENT_SOURCE_DIR}/ui/main_window_qt_test.cpp)
# moc only for the test's URL handler slot; the program itself does without it.
set_target_properties(qt_window_tests PROPERTIES AUTOMOC ON)
target_link_libraries(qt_window_tests PRIVATE
    shutdown_timer_qt_window shutdown_timer_fake_system shutdown_timer_core Qt6::Widgets Qt6::Test
    GTest::gtest)
gtest_discover_tests(qt_window_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# The real window and the real logind services, on command from the driver script below.
add_executable(logind_probe ${CMAKE_CURRENT_SOURCE_DIR}/system/logind_probe_qt.cpp)
target_link_libraries(logind_probe PRIVATE
    shutdown_timer_qt_window shutdown_timer_logind shutdown_timer_core Qt6::Widgets)
target_sources(logind_probe PRIVATE ${PROJECT_SOURCE_DIR}/src/system/local_clock_posix.cpp)

# Starts its own system bus with a mock logind (python3-dbusmock) and never uses the real one.
add_test(NAME logind.power_off_and_keep_awake
    COMMAND ${SYSTEM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/system/logind_test.py
        --probe $<TARGET_FILE:logind_probe> --program $<TARGET_FILE:shutdown-timer>)
set_tests_properties(logind.power_off_and_keep_awake PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)

# What a screen reader finds in the real program, read through a private AT-SPI bus on Xvfb.
# print_naming gives the expectations from the layout table; the program runs against a mock
# logind on a private system bus.
add_executable(print_naming ${CMAKE_CURRENT_SOURCE_DIR}/ui/print_naming.cpp)
target_link_libraries(print_naming PRIVATE shutdown_timer_core)
add_test(NAME accessibility.names_through_atspi
    COMMAND ${SYSTEM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/ui/accessibility_test.py
        --program $<TARGET_FILE:shutdown-timer> --naming $<TARGET_FILE:print_naming>)
set_tests_properties(accessibility.names_through_atspi PROPERTIES TIMEOUT 60)

# What Orca itself says: the real Orca, with speech-dispatcher's dummy output, on Xvfb under
# openbox with private buses and a mock logind, heard from its debug log while keys are typed.
add_test(NAME accessibility.orca_speech
    COMMAND ${SYSTEM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/ui/orca_speech_test.py
        --program $<TARGET_FILE:shutdown-timer> --naming $<TARGET_FILE:print_naming>)
set_tests_properties(accessibility.orca_speech PROPERTIES TIMEOUT 600)

# The real program under openbox and xfwm4 on Xvfb and under a headless sway (XWayland and
# native Wayland), with a mock logind; screenshots land in the build folder.
add_test(NAME desktop.window_managers
    COMMAND ${SYSTEM_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/desktop/desktop_test.py
        --program $<TARGET_FILE:shutdown-timer> --shots ${CMAKE_BINARY_DIR}/desktop-shots)
set_tests_properties(desktop.window_managers PROPERTIES TIMEOUT 300)

# The desktops' own power managers against a countdown, each set to suspend after a minute of
# idleness, on an Xvfb with private buses and mock logind and UPower: GNOME 43's gnome-session,
# mutter and gsd-power, with Cinnamon's session and csd-power in a session of their own at the
# same time; KDE Plasma's PowerDevil with kwin_x11; Xfce's xfce4-power-manager with xfwm4. Each
# waits out the managers' one-minute delay several times and a three-minute countdown (six to
# eight minutes of wall time, whatever the machine's speed); they mostly wait, and
# scripts/test.sh runs them side by side. The names share the prefix desktop.awake.
add_test(NAME desktop.awake.gnome_cinnamon
    COMMAND ${SYSTEM_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/desktop/awake_gnome_test.py
        --program $<TARGET_FILE:shutdown-timer>)
foreach(desktop Kde Xfce)
    string(TOLOWER ${desktop} name)
    add_test(NAME desktop.awake.${name}
        COMMAND ${SYSTEM_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/desktop/awake_kde_xfce_test.py
            --program $<TARGET_FILE:shutdown-timer> --shots ${CMAKE_BINARY_DIR}/desktop-shots
            ${desktop}AwakeTest)
endforeach()
set_tests_properties(desktop.awake.gnome_cinnamon desktop.awake.kde desktop.awake.xfce
    PROPERTIES TIMEOUT 900)
