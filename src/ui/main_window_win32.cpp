// The main window: a plain top-level window whose children are standard controls, made from the
// layout table. IsDialogMessageW in the event loop gives it the keyboard rules of a dialog (Tab,
// Shift+Tab, arrows within the radio pair, Esc); the window procedure only dispatches. The
// table is in 96-DPI pixels; the window scales it, and its font, to the DPI of its monitor.
#include <windows.h>

#include <commctrl.h>
#include <windowsx.h>

#include "ui/main_window_win32.h"

#include <array>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "scheduler/tick_schedule.h"
#include "system/keep_awake_win32.h"
#include "ui/accessible_names_win32.h"
#include "ui/creation_order.h"
#include "ui/dpi_scale.h"
#include "ui/event_dispatch.h"
#include "ui/layout.h"
#include "ui/wide_text_win32.h"

namespace {

constexpr wchar_t kWindowClass[] = L"BrelvoShutdownTimer";
constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// Lets IsDialogMessageW walk into the children with Tab.
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;
// Child ids stay clear of IDOK and IDCANCEL, which IsDialogMessageW sends for Enter and Esc.
constexpr int kFirstControlId = 100;
constexpr UINT_PTR kLabelSubclassId = 1;
// The native timer behind 时钟1_倒计时: a window timer, so that it keeps firing inside the
// modal loop of a notice.
constexpr UINT_PTR kCountdownTimerId = 1;

HWND mainWindow = nullptr;
std::array<HWND, kControlCount> controlWindows{};
// The child that had the focus when the window was last deactivated, restored on activation.
HWND lastFocus = nullptr;

// A font made for a DPI other than the system's is the window's to delete; the stock font that
// serves the system's DPI is never deleted.
struct FontDelete {
    void operator()(HFONT font) const { DeleteObject(font); }
};
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDelete>;
OwnedFont scaledFont;
HFONT windowFont = nullptr;
UINT windowDpi = kDesignDpi;
TickSchedule countdownSchedule;

// The screen's DPI as GDI sees it: the system's, for which the stock font is made.
UINT ScreenDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

// The DPI of the monitor the window is on. GetDpiForWindow came with Windows 10 1607; before it
// the window is at most system aware and the screen's DPI is the window's.
UINT WindowDpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    const auto getDpiForWindow =
        reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr) {
        return getDpiForWindow(window);
    }
    return ScreenDpi();
}

// The system's default GUI font, at the size this DPI needs. The stock font is made for the
// system's DPI (the primary monitor's when the user signed in), so at that DPI it is used as it
// is, and elsewhere its face is made again at its height scaled from that DPI, into `made`.
HFONT FontForDpi(UINT dpi, OwnedFont& made) {
    const auto stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW font{};
    if (GetObjectW(stock, sizeof(font), &font) != sizeof(font)) {
        return stock;
    }
    const int32_t height = ScaleForDpi(font.lfHeight, dpi, ScreenDpi());
    if (height == font.lfHeight) {
        return stock;
    }
    font.lfHeight = height;
    font.lfWidth = 0;
    made.reset(CreateFontIndirectW(&font));
    return made != nullptr ? made.get() : stock;
}

int ControlId(Control control) {
    return kFirstControlId + static_cast<int>(control);
}

bool ControlFromId(int id, Control& control) {
    const int index = id - kFirstControlId;
    if (index < 0 || index >= static_cast<int>(kControlCount)) {
        return false;
    }
    control = static_cast<Control>(index);
    return true;
}

uint32_t KeyState(WPARAM mouseKeys) {
    uint32_t keys = 0;
    if ((mouseKeys & MK_CONTROL) != 0) {
        keys |= kKeyCtrl;
    }
    if ((mouseKeys & MK_SHIFT) != 0) {
        keys |= kKeyShift;
    }
    if (GetKeyState(VK_MENU) < 0) {
        keys |= kKeyAlt;
    }
    return keys;
}

// The labels report presses and releases of the left button. The Static class has CS_DBLCLKS,
// so a quick second press arrives as WM_LBUTTONDBLCLK and is not reported as a press; its
// release is reported like any other.
LRESULT CALLBACK LabelProc(HWND label,
                           UINT message,
                           WPARAM wParam,
                           LPARAM lParam,
                           UINT_PTR /*subclassId*/,
                           DWORD_PTR control) {
    switch (message) {
        case WM_LBUTTONDOWN:
            DispatchControlEvent(static_cast<Control>(control), ControlEvent::LeftButtonPressed,
                                 GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), KeyState(wParam));
            break;
        case WM_LBUTTONUP:
            DispatchControlEvent(static_cast<Control>(control), ControlEvent::LeftButtonReleased,
                                 GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), KeyState(wParam));
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(label, LabelProc, kLabelSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(label, message, wParam, lParam);
}

struct ChildClass {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

ChildClass ClassOf(ControlKind kind, bool startsGroup) {
    const DWORD child = WS_CHILD | WS_VISIBLE | (startsGroup ? WS_GROUP : 0);
    switch (kind) {
        case ControlKind::Label:
            // Single line, vertically centred, cut at the right edge; SS_NOTIFY lets the mouse in.
            return {WC_STATICW,
                    child | SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX | SS_NOTIFY, 0};
        case ControlKind::EditBox:
            return {WC_EDITW, child | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
        case ControlKind::RadioButton:
            return {WC_BUTTONW, child | WS_TABSTOP | BS_AUTORADIOBUTTON, 0};
        case ControlKind::PushButton:
            return {WC_BUTTONW, child | WS_TABSTOP | BS_PUSHBUTTON, 0};
        case ControlKind::Timer:
            break;
    }
    return {nullptr, 0, 0};
}

bool CreateControl(HWND window, const ControlSpec& spec, bool startsGroup, HFONT font) {
    const ChildClass childClass = ClassOf(spec.kind, startsGroup);
    const Rect rect = ScaleForDpi(spec.rect, windowDpi);
    const HWND child = CreateWindowExW(
        childClass.exStyle, childClass.className, WidenUtf8(spec.initialText).c_str(),
        childClass.style, rect.left, rect.top, rect.width, rect.height, window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(spec.control))),
        GetModuleHandleW(nullptr), nullptr);
    if (child == nullptr) {
        return false;
    }
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (spec.kind == ControlKind::Label &&
        !SetWindowSubclass(child, LabelProc, kLabelSubclassId,
                           static_cast<DWORD_PTR>(spec.control))) {
        return false;
    }
    controlWindows[static_cast<size_t>(spec.control)] = child;
    return true;
}

// Children are created, and so stacked, in the table's creation order: the Tab order, with each
// edit box right after the label that MSAA names it by. Labels have no WS_TABSTOP, so Tab skips
// them; a radio button right after another continues its group, so the pair stays one group for
// the arrow keys, and every other control starts a group of its own.
bool OnCreate(HWND window) {
    windowDpi = WindowDpi(window);
    windowFont = FontForDpi(windowDpi, scaledFont);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont), FALSE);
    bool previousWasRadio = false;
    for (const Control control : CreationOrder()) {
        const ControlSpec& spec = SpecOf(control);
        const bool isRadio = spec.kind == ControlKind::RadioButton;
        if (!CreateControl(window, spec, !(isRadio && previousWasRadio), windowFont)) {
            return false;
        }
        previousWasRadio = isRadio;
    }
    lastFocus = controlWindows[static_cast<size_t>(Control::按钮1)];
    AnnotateAccessibleNames(controlWindows);
    return true;
}

// The window moved to a monitor of another DPI (or that monitor's scale changed): every control
// and the font are laid out again for it, and the window takes the rectangle Windows suggests,
// which keeps it under the pointer while it is dragged across.
void OnDpiChanged(HWND window, UINT dpi, const RECT& suggested) {
    windowDpi = dpi;
    OwnedFont made;
    windowFont = FontForDpi(dpi, made);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont), FALSE);
    for (const ControlSpec& spec : Controls()) {
        const HWND child = controlWindows[static_cast<size_t>(spec.control)];
        if (child == nullptr) {
            continue;
        }
        const Rect rect = ScaleForDpi(spec.rect, dpi);
        SetWindowPos(child, nullptr, rect.left, rect.top, rect.width, rect.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont), TRUE);
    }
    SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Only now that no control uses the previous font any more is it deleted.
    scaledFont = std::move(made);
}

// Enter (IDOK) does nothing; Esc (IDCANCEL) closes the window. Control notifications are
// reported to the core, which knows which of them has a handler.
void OnCommand(HWND window, int id, UINT code) {
    if (id == IDCANCEL) {
        SendMessageW(window, WM_CLOSE, 0, 0);
        return;
    }
    Control control{};
    if (code == BN_CLICKED && ControlFromId(id, control)) {
        DispatchControlEvent(control, ControlEvent::Clicked);
    }
}

// Milliseconds on the performance counter: monotonic, unlike the wall clock, and finer than
// GetTickCount64's 15.6 ms steps.
int64_t MonotonicMilliseconds() {
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    // Split so that counter × 1000 cannot overflow however long the machine has been up.
    const int64_t whole = counter.QuadPart / frequency.QuadPart;
    const int64_t part = counter.QuadPart % frequency.QuadPart;
    return whole * 1000 + part * 1000 / frequency.QuadPart;
}

// One-shot: a window timer for the time left until the next deadline, re-armed on every
// WM_TIMER. WM_TIMER comes on the system's timer resolution (about 15.6 ms) and never early, so
// each tick is at most that late and the lateness does not add up over the countdown.
void ArmCountdownTimer() {
    if (mainWindow == nullptr) {
        return;
    }
    if (!IsRunning(countdownSchedule)) {
        KillTimer(mainWindow, kCountdownTimerId);
        return;
    }
    const int64_t wait = MillisecondsUntilNextTick(countdownSchedule, MonotonicMilliseconds());
    SetTimer(mainWindow, kCountdownTimerId, static_cast<UINT>(wait), nullptr);
}

// Delivers at most one tick. The next deadline is armed before the tick runs, so that a tick
// which stops or replaces the timer has the last word.
void OnTimer(UINT_PTR id) {
    if (id != kCountdownTimerId) {
        return;
    }
    const TickOutcome outcome = AdvanceTickSchedule(countdownSchedule, MonotonicMilliseconds());
    ArmCountdownTimer();
    if (outcome.due) {
        DispatchControlEvent(Control::时钟1_倒计时, ControlEvent::PeriodElapsed);
    }
}

void OnActivate(HWND window, UINT state) {
    if (state == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window, focus)) {
            lastFocus = focus;
        }
    }
}

// DefWindowProc gives the window itself the focus on activation; pass it on to the control
// that had it last.
void OnSetFocus() {
    if (lastFocus != nullptr && IsWindow(lastFocus)) {
        SetFocus(lastFocus);
    }
}

// The window is destroyed before its children, which still exist here.
void OnDestroy() {
    ClearAccessibleNames();
    mainWindow = nullptr;
    controlWindows.fill(nullptr);
    lastFocus = nullptr;
    PostQuitMessage(0);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return OnCreate(window) ? 0 : -1;
        case WM_COMMAND:
            OnCommand(window, LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_TIMER:
            OnTimer(wParam);
            return 0;
        case WM_ACTIVATE:
            OnActivate(window, LOWORD(wParam));
            break;
        case WM_SETFOCUS:
            OnSetFocus();
            return 0;
        case WM_DPICHANGED:
            OnDpiChanged(window, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_POWERBROADCAST:
            // Plugged in or unplugged (or the battery's level moved): the keep-awake service
            // reads the power source itself.
            if (wParam == PBT_APMPOWERSTATUSCHANGE) {
                FollowPowerSource();
            }
            return TRUE;
        case WM_DESTROY:
            OnDestroy();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"DEFAULT_ICON");
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, L"DEFAULT_ICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0;
}

}  // namespace

WindowHandle CreateMainWindow(int showCommand) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterMainWindowClass(instance)) {
        return nullptr;
    }
    const Point origin =
        CentredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    mainWindow = CreateWindowExW(kWindowExStyle, kWindowClass, WidenUtf8(kWindowCaption).c_str(),
                                 kWindowStyle, origin.x, origin.y, kWindowWidth, kWindowHeight,
                                 nullptr, nullptr, instance, nullptr);
    if (mainWindow == nullptr) {
        return nullptr;
    }
    // Created at the table's size on the primary monitor, the window now knows that monitor's
    // DPI and takes its size there, centred again.
    if (windowDpi != kDesignDpi) {
        const Rect frame = WindowRectForDpi(GetSystemMetrics(SM_CXSCREEN),
                                            GetSystemMetrics(SM_CYSCREEN), windowDpi);
        SetWindowPos(mainWindow, nullptr, frame.left, frame.top, frame.width, frame.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(mainWindow, showCommand);
    UpdateWindow(mainWindow);
    return mainWindow;
}

WindowHandle MainWindow() {
    return mainWindow;
}

WindowHandle ControlWindow(Control control) {
    return controlWindows[static_cast<size_t>(control)];
}

void SetCountdownPeriod(int32_t milliseconds) {
    if (ChangeTickPeriod(countdownSchedule, milliseconds, MonotonicMilliseconds())) {
        ArmCountdownTimer();
    }
}
