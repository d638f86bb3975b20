# Shared by the end-to-end tests and the screenshot script (sourced, not run): a Wine prefix of
# the program's own on an Xvfb of its own. The caller sets `work` (a scratch directory) and the
# array `xvfb_pids`, and kills those processes and the prefix's wineserver when done.

export WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

log() { printf '%s %s\n' "$(date +%T)" "$*"; }

# The CJK font that the dialog fonts link to. The tests use WenQuanYi Zen Hei, whose embedded
# bitmaps give crisp black pixels for their ink checks; a caller may link an outline-only font
# instead (the screenshots do, so that Chinese is drawn from outlines at every size).
cjk_font_link=${cjk_font_link:-'wqy-zenhei.ttc,WenQuanYi Zen Hei'}

# start_xvfb VARIABLE: an Xvfb on a display it picks itself, its id added to xvfb_pids.
# shellcheck source=tests/support/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

reg_add() {
    wine reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null
}

# A fresh prefix: a 1024x768 virtual desktop (a screen of known size, frames drawn by Wine),
# Chinese glyphs through font linking, the relay trace narrowed to the calls that matter, and
# a web browser that does nothing.
make_prefix() {
    export WINEPREFIX=$1
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    # Wine's own Tahoma and Marlett (fonts-wine), where the prefix finds them: Tahoma is what
    # the dialog font maps to, Marlett draws the title bar's buttons. Not Tahoma Bold: the title
    # bar's bold caption then comes from the regular face, whose font link supplies the Chinese.
    local font
    for font in tahoma.ttf marlett.ttf; do
        if [ -f "/usr/share/wine/fonts/$font" ]; then
            cp "/usr/share/wine/fonts/$font" "$WINEPREFIX/drive_c/windows/Fonts/"
        fi
    done
    reg_add 'HKCU\Software\Wine\Explorer' Desktop REG_SZ Default
    reg_add 'HKCU\Software\Wine\Explorer\Desktops' Default REG_SZ 1024x768
    local face
    for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2"; do
        reg_add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
            "$face" REG_MULTI_SZ "$cjk_font_link"
    done
    # The power-off, keep-awake (with the power source) and shell calls, the reports of a refused power-off (and of
    # what power_faults.dll changed); the captions the program sets and the edit boxes it reads,
    # which put every confirmation and tick in order; and at start, the DLL search restriction
    # with the first calls that load DLLs or run code that does.
    reg_add 'HKCU\Software\Wine\Debug' RelayInclude REG_SZ \
        'ntdll.NtPowerInformation;kernel32.PowerCreateRequest;kernel32.PowerSetRequest;kernel32.PowerClearRequest;kernel32.OutputDebugStringW;kernel32.OutputDebugStringA;kernelbase.OutputDebugStringW;kernelbase.OutputDebugStringA;user32.SetWindowTextW;user32.GetWindowTextW;advapi32.OpenProcessToken;advapi32.LookupPrivilegeValueW;advapi32.AdjustTokenPrivileges;user32.ExitWindowsEx;kernel32.SetThreadExecutionState;kernel32.GetSystemPowerStatus;shell32.ShellExecuteW;kernel32.SetDefaultDllDirectories;kernel32.SetDllDirectoryW;kernel32.LoadLibraryW;kernel32.LoadLibraryExW;advapi32.CryptAcquireContextA;comctl32.InitCommonControlsEx;ole32.CoInitializeEx;ole32.CoCreateInstance;user32.RegisterClassExW'
    reg_add 'HKCU\Software\Wine\WineBrowser' Browsers REG_SZ true
    wineserver -w
}

