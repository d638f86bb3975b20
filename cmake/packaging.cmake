# Packages: a .deb of the Linux program, a .zip of the Windows executable. Both take their
# version from project() in the top-level CMakeLists.txt; the release date comes from the top
# entry of res/debian/changelog, which must be for that version.
#
# Both are reproducible: scripts/package.sh sets SOURCE_DATE_EPOCH (the last commit's time),
# which CPack uses for every time stamp in the archives, and nothing else in them depends on
# when or where they were built.

set(CPACK_PACKAGE_NAME "shutdown-timer")
set(CPACK_PACKAGE_VENDOR "Brelvo")
set(CPACK_PACKAGE_CONTACT "Brelvo <shutdown-timer@brelvo.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Powers the computer off at a time you set")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://brelvo.example.com/")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)

# The changelog's top entry, read by dpkg's own parser: its version must be project()'s, and its
# date (in UTC, as its time stamp gives it) is the release date of the manual page and AppStream.
set(shutdown_timer_changelog "${PROJECT_SOURCE_DIR}/res/debian/changelog")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${shutdown_timer_changelog}")
find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l "${shutdown_timer_changelog}" -S Version
    OUTPUT_VARIABLE shutdown_timer_changelog_version OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
if(NOT shutdown_timer_changelog_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "res/debian/changelog starts with version "
        "'${shutdown_timer_changelog_version}', but project() says ${PROJECT_VERSION}: add an "
        "entry for ${PROJECT_VERSION}")
endif()
execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l "${shutdown_timer_changelog}" -S Timestamp
    OUTPUT_VARIABLE shutdown_timer_changelog_timestamp OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND date -u -d "@${shutdown_timer_changelog_timestamp}" +%Y-%m-%d
    OUTPUT_VARIABLE SHUTDOWN_TIMER_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)

if(WIN32)
    if(TARGET shutdown-timer)
        install(TARGETS shutdown-timer RUNTIME DESTINATION .)
    endif()
    # Text files as Windows users open them: CRLF line ends, and a .txt name for Notepad.
    configure_file(res/windows/README.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
    configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
    install(FILES "${CMAKE_CURRENT_BINARY_DIR}/README.txt" "${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt"
        DESTINATION .)
    set(CPACK_GENERATOR "ZIP")
    set(CPACK_SYSTEM_NAME "windows-x64")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    include(GNUInstallDirs)
    set(shutdown_timer_appstream_id "com.example.brelvo.shutdown_timer")
    set(docs "${CMAKE_CURRENT_BINARY_DIR}/package-docs")
    file(MAKE_DIRECTORY "${docs}")

    # Debian's documentation files: the copyright file as it is, the changelog and the manual
    # page compressed without a name or time stamp in the gzip header (-n).
    configure_file(res/shutdown-timer.1.in "${docs}/shutdown-timer.1" @ONLY)
    execute_process(COMMAND gzip -9nc "${docs}/shutdown-timer.1"
        OUTPUT_FILE "${docs}/shutdown-timer.1.gz" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND gzip -9nc "${shutdown_timer_changelog}"
        OUTPUT_FILE "${docs}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
    configure_file(res/shutdown-timer.metainfo.xml.in
        "${docs}/${shutdown_timer_appstream_id}.metainfo.xml" @ONLY)

    install(FILES res/debian/copyright "${docs}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/shutdown-timer)
    install(FILES "${docs}/shutdown-timer.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES "${docs}/${shutdown_timer_appstream_id}.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    # Stripped as Debian's own packages are (dh_strip): a plain strip keeps the compiler's
    # .comment and .note sections, which the installed program never reads.
    if(TARGET shutdown-timer AND CMAKE_STRIP)
        install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
            --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/shutdown-timer\"
            COMMAND_ERROR_IS_FATAL ANY)")
    endif()

    set(CPACK_GENERATOR "DEB")
    set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
    set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
    set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The xcb and wayland platform plugins are not a link-time dependency, so shlibdeps cannot
    # see them; without them the window cannot open on a desktop.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    # The power-off goes through logind. A system installed without Chinese support has no
    # font for the window's texts (they show as boxes); any of these three draws them. Qt's
    # translations give its message boxes' buttons Chinese captions, and qt6-wayland lets the
    # window open natively on a Wayland desktop instead of through Xwayland.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
        "systemd | elogind, fonts-noto-cjk | fonts-wqy-zenhei | fonts-wqy-microhei, qt6-translations-l10n, qt6-wayland")
    # The summary above is the synopsis line; this is the long description below it.
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "A small window with a Chinese interface: choose a number of minutes from now\nor an hour and minute of today, confirm, and watch the seconds count down.\nWhen the count runs out the machine is powered off through systemd-logind,\nrunning applications closed without asking.")
endif()

include(CPack)
