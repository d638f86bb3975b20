// The window as it starts: its frame and place, every control of the layout table with its
// class, style and text, the executable's resources, and how the labels draw their text.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver_support_win32.h"
#include "scenarios_win32.h"
#include "ui/dpi_scale.h"
#include "ui/layout.h"
#include "version.h"

namespace driver {

void CheckLayout() {
    Check(true, "window found by its caption \"%s\"", std::string(kWindowCaption).c_str());
    RECT frame{};
    GetWindowRect(program.window, &frame);
    const Point origin =
        CentredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    Check(frame.right - frame.left == kWindowWidth && frame.bottom - frame.top == kWindowHeight,
          "outer size %ldx%ld is %dx%d", frame.right - frame.left, frame.bottom - frame.top,
          kWindowWidth, kWindowHeight);
    Check(frame.left == origin.x && frame.top == origin.y,
          "window at (%ld, %ld), centred on the %dx%d screen at (%d, %d)", frame.left, frame.top,
          GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), origin.x, origin.y);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(program.window, GWL_STYLE));
    const DWORD frameStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    Check((style & frameStyle) == frameStyle && (style & (WS_MAXIMIZEBOX | WS_THICKFRAME)) == 0,
          "title bar, system menu and minimise box; no maximise box, not resizable");
    Check(GetWindow(program.window, GW_OWNER) == nullptr && GetMenu(program.window) == nullptr,
          "no owner, no menu");
    // Wine answers neither class queries nor WM_GETFONT across processes; the pixels tell.
    // The window is shown before it is first painted: read once it has been.
    COLORREF background = CLR_INVALID;
    WaitUntil([&] {
        const HDC client = GetDC(program.window);
        background = GetPixel(client, 4, 4);
        ReleaseDC(program.window, client);
        return background == GetSysColor(COLOR_BTNFACE);
    });
    Check(background == GetSysColor(COLOR_BTNFACE), "button-face background (%06lx)", background);

    size_t childCount = 0;
    for (HWND child = GetWindow(program.window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        ++childCount;
    }
    Check(childCount == Controls().size() - 1, "%zu child controls, one per row of the table",
          childCount);
    for (const ControlSpec& spec : Controls()) {
        if (spec.kind == ControlKind::Timer) {
            continue;
        }
        const std::string name(spec.name);
        const HWND child = Child(spec.control);
        Check(child != nullptr, "%s at (%d, %d), %dx%d", name.c_str(), spec.rect.left,
              spec.rect.top, spec.rect.width, spec.rect.height);
        if (child == nullptr) {
            continue;
        }
        const auto childStyle = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
        const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_EXSTYLE));
        const std::string className = ClassName(child);
        const std::string text = WindowText(child);
        Check(text == spec.initialText, "%s reads \"%s\"", name.c_str(), text.c_str());
        Check(IsWindowEnabled(child) && IsWindowVisible(child), "%s is enabled and visible",
              name.c_str());
        switch (spec.kind) {
            case ControlKind::Label:
                Check(className == "Static" && (childStyle & SS_TYPEMASK) == SS_LEFTNOWORDWRAP &&
                          (childStyle & SS_CENTERIMAGE) != 0 && (childStyle & SS_NOTIFY) != 0 &&
                          (childStyle & WS_TABSTOP) == 0,
                      "%s is a single-line, vertically centred label without a tab stop",
                      name.c_str());
                break;
            case ControlKind::EditBox:
                Check(className == "Edit" && (childStyle & ES_AUTOHSCROLL) != 0 &&
                          (childStyle & (ES_MULTILINE | ES_READONLY | ES_PASSWORD | ES_NUMBER)) ==
                              0 &&
                          (exStyle & WS_EX_CLIENTEDGE) != 0 &&
                          SendMessageW(child, EM_GETLIMITTEXT, 0, 0) >= 30000,
                      "%s is a sunken single-line edit box with no filter", name.c_str());
                break;
            case ControlKind::RadioButton:
                Check(className == "Button" && (childStyle & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
                          !IsChecked(spec.control),
                      "%s is an automatic radio button, unchecked", name.c_str());
                break;
            case ControlKind::PushButton:
                Check(className == "Button" && (childStyle & BS_TYPEMASK) == BS_PUSHBUTTON,
                      "%s is a push button, not the default one", name.c_str());
                break;
            case ControlKind::Timer:
                break;
        }
    }
    Check(FocusedWindow() == Child(Control::按钮1), "focus on 按钮1 at start (it is on %s)",
          NameOf(FocusedWindow()).c_str());
}

// The executable's resources: the icon, the manifest and the version taken from the build.
void CheckResources() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, program.process);
    const bool found = process != nullptr && QueryFullProcessImageNameW(process, 0, path, &length);
    if (process != nullptr) {
        CloseHandle(process);
    }
    Check(found, "the program's executable: %s", Utf8(path).c_str());
    if (!found) {
        return;
    }
    const HMODULE image =
        LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    Check(image != nullptr && FindResourceW(image, L"DEFAULT_ICON", RT_GROUP_ICON) != nullptr,
          "icon resource DEFAULT_ICON");
    const HRSRC manifestResource =
        image != nullptr ? FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST) : nullptr;
    std::string manifest;
    if (manifestResource != nullptr) {
        const auto* bytes =
            static_cast<const char*>(LockResource(LoadResource(image, manifestResource)));
        manifest.assign(bytes, SizeofResource(image, manifestResource));
    }
    Check(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"") !=
                  std::string::npos &&
              manifest.find("level=\"asInvoker\"") != std::string::npos,
          "manifest: common controls 6.0, run as invoker");
    Check(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>") != std::string::npos &&
              manifest.find(">true/pm</dpiAware>") != std::string::npos,
          "manifest: per-monitor v2 DPI awareness, per-monitor and system aware as fallbacks");
    if (image != nullptr) {
        FreeLibrary(image);
    }

    std::vector<char> info(GetFileVersionInfoSizeW(path, nullptr));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    const bool hasVersion =
        !info.empty() &&
        GetFileVersionInfoW(path, 0, static_cast<DWORD>(info.size()), info.data()) &&
        VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize);
    constexpr WORD kVersion[] = {SHUTDOWN_TIMER_VERSION_COMMA};
    Check(hasVersion && HIWORD(fixed->dwFileVersionMS) == kVersion[0] &&
              LOWORD(fixed->dwFileVersionMS) == kVersion[1] &&
              HIWORD(fixed->dwFileVersionLS) == kVersion[2],
          "file version %s, from the build", SHUTDOWN_TIMER_VERSION_TEXT);
    // What Explorer's Details tab shows, from the Simplified Chinese block.
    const struct {
        const wchar_t* key;
        std::string value;
    } details[] = {
        {L"ProductVersion", SHUTDOWN_TIMER_VERSION_TEXT},
        {L"FileVersion", SHUTDOWN_TIMER_VERSION_TEXT},
        {L"FileDescription", "定时关机"},
        {L"LegalCopyright", "Copyright © 2026 the shutdown-timer authors. MIT License."},
        {L"OriginalFilename", "shutdown-timer.exe"},
        {L"InternalName", "shutdown-timer"},
    };
    for (const auto& detail : details) {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\080404b0\\") + detail.key;
        wchar_t* text = nullptr;
        UINT textLength = 0;
        const bool hasText =
            hasVersion &&
            VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &textLength);
        Check(hasText && Utf8(text) == detail.value, "version information %s: \"%s\"",
              Utf8(detail.key).c_str(), hasText ? Utf8(text).c_str() : "(none)");
    }
}

// Single-line labels: left-aligned and vertically centred (SS_CENTERIMAGE), checked on the
// drawn text of a 20-pixel and a 30-pixel label.
void CheckLabelText() {
    for (const Control control : {Control::标签1, Control::标签6}) {
        const HWND label = Child(control);
        const std::string name(SpecOf(control).name);
        RECT client{};
        GetClientRect(label, &client);
        WaitUntilDrawn(label);
        const InkBox ink = InkOf(label);
        const int above = ink.top;
        const int below = static_cast<int>(client.bottom) - 1 - ink.bottom;
        Check(ink.any && ink.left <= 2 && ink.bottom - ink.top < client.bottom - 4,
              "%s: text drawn from the left edge (columns %d-%d, rows %d-%d)", name.c_str(),
              ink.left, ink.right, ink.top, ink.bottom);
        Check(ink.any && std::abs(above - below) <= 2,
              "%s: text vertically centred (%d px above, %d px below)", name.c_str(), above, below);
    }
}

// The labels' text is drawn at the size the DPI needs: as wide and as tall as the same text in
// the window's font face at 96 DPI, times the scale. The reference is drawn here at the stock
// font's height brought back from the system's DPI (the prefix's LogPixels) to 96.
void CheckTextSize() {
    LOGFONTW stock{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(stock), &stock);
    const HDC screen = GetDC(nullptr);
    const auto systemDpi = static_cast<uint32_t>(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    const int32_t designHeight = ScaleForDpi(stock.lfHeight, kDesignDpi, systemDpi);
    for (const Control control : {Control::标签1, Control::标签6}) {
        const ControlSpec& spec = SpecOf(control);
        const InkBox reference = DrawnInk(spec.initialText, designHeight);
        WaitUntilDrawn(Child(control));
        const InkBox shown = InkOf(Child(control));
        const double scale = static_cast<double>(expectedDpi) / kDesignDpi;
        const double width = (reference.right - reference.left + 1) * scale;
        const double height = (reference.bottom - reference.top + 1) * scale;
        const int shownWidth = shown.right - shown.left + 1;
        const int shownHeight = shown.bottom - shown.top + 1;
        const auto isNear = [](double actual, double wanted) {
            return std::abs(actual - wanted) <= std::max(2.0, wanted * 0.08);
        };
        Check(
            reference.any && shown.any && isNear(shownWidth, width) && isNear(shownHeight, height),
            "%s: text drawn %dx%d px, the 96-DPI text (font height %d) scaled is %.1fx%.1f",
            std::string(spec.name).c_str(), shownWidth, shownHeight, designHeight, width, height);
    }
}

}  // namespace driver
