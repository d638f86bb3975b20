// Dynamic Annotation (IAccPropServices) of the main window's controls. The radio buttons have no
// caption of their own (their captions are separate labels), and MSAA names an edit box after
// one label only, without its unit; the annotation gives each the name the layout table makes
// from the window's own texts, and nothing new is drawn.
#include <windows.h>

#include <initguid.h>
#include <oleacc.h>

#include "ui/accessible_names_win32.h"

#include <array>
#include <cstddef>
#include <memory>

#include "ui/layout.h"
#include "ui/wide_text_win32.h"

namespace {

// Releases the COM object when the window lets it go; the annotations live in the accessibility
// layer, not in this object, so it is kept only to clear them again.
struct ComRelease {
    void operator()(IUnknown* object) const { object->Release(); }
};
std::unique_ptr<IAccPropServices, ComRelease> services;

// The controls that were annotated, to clear exactly those.
std::array<HWND, kTabOrder.size()> annotated{};

}  // namespace

void AnnotateAccessibleNames(const std::array<WindowHandle, kControlCount>& controlWindows) {
    IAccPropServices* created = nullptr;
    // Through COM rather than an import of oleacc.dll: oleacc is not one of the system's known
    // DLLs, and COM loads it from its registered path in System32.
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&created)))) {
        return;
    }
    services.reset(created);
    size_t next = 0;
    for (const Control control : kTabOrder) {
        const std::string name = AccessibleName(control);
        const HWND child = controlWindows[static_cast<size_t>(control)];
        // The push button's caption is its name already.
        if (child == nullptr || name.empty() || name == SpecOf(control).initialText) {
            continue;
        }
        std::wstring wide = WidenUtf8(name);
        if (SUCCEEDED(services->SetHwndPropStr(child, static_cast<DWORD>(OBJID_CLIENT),
                                               CHILDID_SELF, PROPID_ACC_NAME, wide.data()))) {
            annotated[next++] = child;
        }
    }
}

void ClearAccessibleNames() {
    if (services == nullptr) {
        return;
    }
    MSAAPROPID name = PROPID_ACC_NAME;
    for (HWND& child : annotated) {
        if (child != nullptr) {
            services->ClearHwndProps(child, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &name,
                                     1);
            child = nullptr;
        }
    }
    services.reset();
}
