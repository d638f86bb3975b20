// What a screen reader hears for each focusable control, read through MSAA, and the names the
// program asked the system's accessibility layer to announce.
#include <windows.h>

#include <initguid.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "driver_support_win32.h"
#include "scenarios_win32.h"
#include "ui/layout.h"
#include "ui/wide_text_win32.h"

namespace driver {

namespace {

// A control's name and role as a screen reader reads them through MSAA.
struct Accessible {
    bool found = false;
    std::string name;
    long role = 0;
};

Accessible ReadAccessible(HWND child) {
    Accessible result;
    IAccessible* object = nullptr;
    const HRESULT hr =
        AccessibleObjectFromWindow(child, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                   reinterpret_cast<void**>(&object));
    if (FAILED(hr) || object == nullptr) {
        return result;
    }
    result.found = true;
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    if (object->get_accName(self, &name) == S_OK && name != nullptr) {
        result.name = Utf8(name);
    }
    SysFreeString(name);
    VARIANT role{};
    if (object->get_accRole(self, &role) == S_OK && role.vt == VT_I4) {
        result.role = role.lVal;
    }
    object->Release();
    return result;
}

// The form in which Wine's debug output writes a wide string: printable ASCII as it is, every
// other UTF-16 unit as a backslash and four hex digits.
std::string WineDebugString(std::string_view utf8) {
    std::string out;
    for (const wchar_t unit : WidenUtf8(utf8)) {
        if (unit >= 0x20 && unit < 0x7f && unit != L'\\' && unit != L'"') {
            out += static_cast<char>(unit);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\%04x", static_cast<unsigned>(unit));
            out += escaped;
        }
    }
    return out;
}

// The names the program asked the accessibility layer to announce, by window, from the lines
// that Wine's accessibility layer, which does not implement Dynamic Annotation, writes for them:
//   fixme:oleacc:AccPropServices_SetHwndPropStr (HWND 4294967292 0 {608d3df8-…} L"…")
std::map<HWND, std::string> AnnotationsIn(const std::string& log, int& lines) {
    std::map<HWND, std::string> names;
    lines = 0;
    const std::string call = "SetHwndPropStr (";
    for (size_t at = log.find(call); at != std::string::npos; at = log.find(call, at + 1)) {
        ++lines;
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at + call.size(), end - at - call.size());
        const auto window = reinterpret_cast<HWND>(
            static_cast<uintptr_t>(std::strtoull(line.c_str(), nullptr, 16)));
        const bool isName =
            line.find(" 4294967292 0 {608d3df8-8128-4aa7-a428-f55e49267291} ") != std::string::npos;
        const size_t open = line.find("L\"");
        const size_t close = line.rfind('"');
        if (isName && open != std::string::npos && close > open + 1) {
            names[window] = line.substr(open + 2, close - open - 2);
        }
    }
    return names;
}

// What a screen reader hears for each focusable control. Where the system honours the names the
// program annotates, every control has its full name from the table; where it does not (Wine),

}  // namespace

// program annotates, every control has its full name from the table; where it does not (Wine),
// MSAA's own rule names each edit box after the label stacked just before it, the push button
// after its caption, and the radio buttons stay unnamed. The trace, when given, holds the
// program's standard error with Wine's oleacc messages: the names the program asked for.
void CheckAccessibleNames(const wchar_t* trace) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool annotationsHonoured = false;
    for (const Control radio : {Control::单选框1, Control::单选框2}) {
        annotationsHonoured |= ReadAccessible(Child(radio)).name == AccessibleName(radio);
    }
    std::printf("     names as a screen reader reads them (%s):\n",
                annotationsHonoured ? "annotated" : "annotations not honoured here");
    for (const Control control : kTabOrder) {
        const ControlSpec& spec = SpecOf(control);
        const std::string name(spec.name);
        const Accessible read = ReadAccessible(Child(control));
        long role = 0;
        std::string fallback(spec.initialText);
        switch (spec.kind) {
            case ControlKind::EditBox:
                role = ROLE_SYSTEM_TEXT;
                fallback = std::string(SpecOf(*TiedLabel(control)).initialText);
                break;
            case ControlKind::RadioButton:
                role = ROLE_SYSTEM_RADIOBUTTON;
                break;
            case ControlKind::PushButton:
                role = ROLE_SYSTEM_PUSHBUTTON;
                break;
            default:
                break;
        }
        const std::string expected = annotationsHonoured ? AccessibleName(control) : fallback;
        Check(read.found && read.name == expected, "%s: accessible name \"%s\" (expected \"%s\")",
              name.c_str(), read.name.c_str(), expected.c_str());
        // Wine's accessibility layer has a proxy for the Edit class only and reports a Button as
        // a plain client area; Windows' proxies give each its own role.
        const bool genericButton = spec.kind != ControlKind::EditBox &&
                                   read.role == ROLE_SYSTEM_CLIENT && !annotationsHonoured;
        Check(read.found && (read.role == role || genericButton),
              "%s: accessible role %ld (expected %ld%s)", name.c_str(), read.role, role,
              genericButton ? ", or a client area where the system has no proxy for buttons" : "");
    }
    CoUninitialize();
    if (trace == nullptr) {
        return;
    }
    int lines = 0;
    const std::map<HWND, std::string> asked = AnnotationsIn(ReadWholeFile(trace), lines);
    size_t expectedCount = 0;
    for (const Control control : kTabOrder) {
        const ControlSpec& spec = SpecOf(control);
        const std::string name = AccessibleName(control);
        const auto found = asked.find(Child(control));
        if (name == spec.initialText) {
            Check(found == asked.end(), "%s: no annotation, its caption is its name",
                  std::string(spec.name).c_str());
            continue;
        }
        ++expectedCount;
        const std::string wanted = WineDebugString(name);
        Check(found != asked.end() && found->second == wanted,
              "%s: annotated with the name \"%s\" (L\"%s\"; asked for L\"%s\")",
              std::string(spec.name).c_str(), name.c_str(), wanted.c_str(),
              found != asked.end() ? found->second.c_str() : "nothing");
    }
    Check(static_cast<size_t>(lines) == expectedCount,
          "%d annotations asked for, one per control whose caption is not its name", lines);
}

}  // namespace driver
