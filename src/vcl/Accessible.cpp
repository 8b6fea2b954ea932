#include "vcl/Accessible.h"

#include <vector>

#include "vcl/Controls.h"
#include "win/SystemLibrary.h"
// After the Windows headers.
#include <oleacc.h>

namespace vcl {
namespace {

// What a reader announces as the default action of a button and of a link.
constexpr wchar_t kPressAction[] = L"Нажать";
constexpr wchar_t kJumpAction[] = L"Перейти";

using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);

const win::SystemLibrary& Oleacc() {
    static const win::SystemLibrary library(L"oleacc.dll");
    return library;
}

void SetLong(VARIANT* variant, LONG value) {
    variant->vt = VT_I4;
    variant->lVal = value;
}

void SetEmpty(VARIANT* variant) { variant->vt = VT_EMPTY; }

HRESULT Reply(BSTR* out, const wchar_t* text) {
    *out = SysAllocString(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

Text WindowText(HWND window) {
    Text text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, win::W(text), static_cast<int>(text.size()))));
    return text;
}

LONG RoleOf(TAccessibleRole role) {
    switch (role) {
        case TAccessibleRole::StaticText:
            return ROLE_SYSTEM_STATICTEXT;
        case TAccessibleRole::PushButton:
            return ROLE_SYSTEM_PUSHBUTTON;
        case TAccessibleRole::Link:
            return ROLE_SYSTEM_LINK;
        case TAccessibleRole::ProgressBar:
            return ROLE_SYSTEM_PROGRESSBAR;
    }
    return ROLE_SYSTEM_CLIENT;
}

bool Pressable(TAccessibleRole role) {
    return role == TAccessibleRole::PushButton || role == TAccessibleRole::Link;
}

}  // namespace

// The client area's object. Its children are simple elements: child k is
// the k-th shown item. Every call on the reader's thread comes through the
// window's own message loop, as COM does for a single-threaded apartment.
class TAccessibleClient::Object final : public IAccessible {
public:
    explicit Object(TAccessibleSource& form) : form_(&form) {}

    void Detach() { form_ = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) ||
            iid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // IDispatch: not offered; readers call the interface itself.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        if (!form_) return RPC_E_DISCONNECTED;
        const auto create = Oleacc().Find<CreateStdAccessibleObjectFn>("CreateStdAccessibleObject");
        if (!create) return S_FALSE;
        return create(form_->Handle(), OBJID_WINDOW, __uuidof(IDispatch),
                      reinterpret_cast<void**>(parent));
    }

    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (!count) return E_POINTER;
        if (!form_) return RPC_E_DISCONNECTED;
        *count = static_cast<LONG>(form_->ShownItems().size());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!form_) return RPC_E_DISCONNECTED;
        if (!Find(child)) return E_INVALIDARG;
        return S_FALSE;  // a simple element: asked through this object
    }

    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        TAccessibleItem item{};
        const HRESULT found = Look(child, item);
        if (FAILED(found)) return found;
        // The progress bar, which shows no text, is named by the window's title too.
        const Text text = found == S_FALSE || item.role == TAccessibleRole::ProgressBar
                              ? WindowText(form_->Handle())
                              : item.control->AccessibleName();
        if (text.empty()) return S_FALSE;
        return Reply(name, win::W(text));
    }

    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (!value) return E_POINTER;
        *value = nullptr;
        TAccessibleItem item{};
        const HRESULT found = Look(child, item);
        if (found != S_OK) return found == S_FALSE ? S_FALSE : found;
        const int percent = item.control->AccessiblePercent();
        if (percent < 0) return S_FALSE;
        wchar_t text[16];  // the digits and '%'
        wchar_t* at = text + 15;
        *at = L'\0';
        *--at = L'%';
        auto rest = static_cast<unsigned>(percent);
        do {
            *--at = static_cast<wchar_t>(L'0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        return Reply(value, at);
    }

    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
        return Nothing(child, out);
    }

    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!role) return E_POINTER;
        SetEmpty(role);
        TAccessibleItem item{};
        const HRESULT found = Look(child, item);
        if (FAILED(found)) return found;
        SetLong(role, found == S_FALSE ? ROLE_SYSTEM_CLIENT : RoleOf(item.role));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (!state) return E_POINTER;
        SetEmpty(state);
        TAccessibleItem item{};
        const HRESULT found = Look(child, item);
        if (FAILED(found)) return found;
        const HWND window = form_->Handle();
        LONG flags = IsWindowEnabled(window) ? 0 : STATE_SYSTEM_UNAVAILABLE;
        if (found == S_FALSE) {
            flags |= STATE_SYSTEM_FOCUSABLE;
            if (GetFocus() == window && !form_->FocusedItem()) flags |= STATE_SYSTEM_FOCUSED;
        } else if (Pressable(item.role)) {
            flags |= STATE_SYSTEM_FOCUSABLE;
            if (item.role == TAccessibleRole::Link) flags |= STATE_SYSTEM_LINKED;
            if (form_->FocusedItem() == item.control) flags |= STATE_SYSTEM_FOCUSED;
        } else {
            flags |= STATE_SYSTEM_READONLY;
        }
        SetLong(state, flags);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override {
        return Nothing(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        if (file) *file = nullptr;
        if (topic) *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
        return Nothing(child, out);
    }

    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (!focus) return E_POINTER;
        SetEmpty(focus);
        if (!form_) return RPC_E_DISCONNECTED;
        if (GetFocus() != form_->Handle()) return S_FALSE;
        SetLong(focus, IdOf(form_->FocusedItem()));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (!selection) return E_POINTER;
        SetEmpty(selection);
        return form_ ? S_FALSE : RPC_E_DISCONNECTED;
    }

    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (!action) return E_POINTER;
        *action = nullptr;
        TAccessibleItem item{};
        const HRESULT found = Look(child, item);
        if (found != S_OK) return found == S_FALSE ? S_FALSE : found;
        if (!Pressable(item.role)) return S_FALSE;
        return Reply(action, item.role == TAccessibleRole::Link ? kJumpAction : kPressAction);
    }

    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        TAccessibleItem item{};
        const HRESULT found = Look(child, item);
        if (found != S_OK) return found == S_FALSE ? S_FALSE : found;
        if (flags != SELFLAG_TAKEFOCUS || !Pressable(item.role)) return E_INVALIDARG;
        form_->FocusItem(item.control);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        if (!left || !top || !width || !height) return E_POINTER;
        TAccessibleItem item{};
        const HRESULT found = Look(child, item);
        if (FAILED(found)) return found;
        RECT area{};
        GetClientRect(form_->Handle(), &area);
        if (found == S_OK) {
            const Rect& b = item.control->BoundsRect();
            area = {b.left, b.top, b.right, b.bottom};
        }
        POINT corner{area.left, area.top};
        ClientToScreen(form_->Handle(), &corner);
        *left = corner.x;
        *top = corner.y;
        *width = area.right - area.left;
        *height = area.bottom - area.top;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        if (!end) return E_POINTER;
        SetEmpty(end);
        if (!form_) return RPC_E_DISCONNECTED;
        const LONG count = static_cast<LONG>(form_->ShownItems().size());
        const LONG from = start.vt == VT_I4 ? start.lVal : -1;
        if (from < 0 || from > count) return E_INVALIDARG;
        LONG to = 0;
        switch (direction) {
            case NAVDIR_FIRSTCHILD:
            case NAVDIR_LASTCHILD:
                if (from != CHILDID_SELF) return E_INVALIDARG;
                to = direction == NAVDIR_FIRSTCHILD ? 1 : count;
                break;
            case NAVDIR_NEXT:
            case NAVDIR_DOWN:
                to = from == CHILDID_SELF ? 0 : from + 1;
                break;
            case NAVDIR_PREVIOUS:
            case NAVDIR_UP:
                to = from == CHILDID_SELF ? 0 : from - 1;
                break;
            default:
                return E_NOTIMPL;
        }
        if (to < 1 || to > count) return S_FALSE;
        SetLong(end, to);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* at) override {
        if (!at) return E_POINTER;
        SetEmpty(at);
        if (!form_) return RPC_E_DISCONNECTED;
        POINT point{x, y};
        ScreenToClient(form_->Handle(), &point);
        RECT client{};
        GetClientRect(form_->Handle(), &client);
        if (!PtInRect(&client, point)) return S_FALSE;
        const std::vector<TAccessibleItem> shown = form_->ShownItems();
        LONG id = CHILDID_SELF;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const Rect& b = shown[i].control->BoundsRect();
            if (point.x >= b.left && point.x < b.right && point.y >= b.top && point.y < b.bottom) {
                id = static_cast<LONG>(i + 1);
            }
        }
        SetLong(at, id);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        TAccessibleItem item{};
        const HRESULT found = Look(child, item);
        if (found != S_OK) return found == S_FALSE ? DISP_E_MEMBERNOTFOUND : found;
        if (!Pressable(item.role)) return DISP_E_MEMBERNOTFOUND;
        // After this call has returned: the press may show a message box.
        form_->PressLater(item.control);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

    // The child's id among the shown items; CHILDID_SELF for none.
    LONG IdOf(const TControl* control) const {
        const std::vector<TAccessibleItem> shown = form_->ShownItems();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].control == control) return static_cast<LONG>(i + 1);
        }
        return CHILDID_SELF;
    }

private:
    ~Object() = default;

    const TAccessibleItem* Find(const VARIANT& child) {
        shown_ = form_->ShownItems();
        if (child.vt != VT_I4 || child.lVal < 1) return nullptr;
        const auto index = static_cast<std::size_t>(child.lVal - 1);
        return index < shown_.size() ? &shown_[index] : nullptr;
    }

    // S_FALSE for the client area itself, S_OK with the item, or an error.
    HRESULT Look(const VARIANT& child, TAccessibleItem& item) {
        if (!form_) return RPC_E_DISCONNECTED;
        if (child.vt == VT_I4 && child.lVal == CHILDID_SELF) return S_FALSE;
        const TAccessibleItem* found = Find(child);
        if (!found) return E_INVALIDARG;
        item = *found;
        return S_OK;
    }

    HRESULT Nothing(const VARIANT& child, BSTR* out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        TAccessibleItem item{};
        const HRESULT found = Look(child, item);
        return FAILED(found) ? found : S_FALSE;
    }

    TAccessibleSource* form_;
    std::vector<TAccessibleItem> shown_;
    ULONG references_ = 1;
};

LRESULT TAccessibleClient::Answer(TAccessibleSource& form, WPARAM wParam, LPARAM lParam) {
    if (static_cast<LONG>(lParam) != OBJID_CLIENT) return 0;
    const auto answer = Oleacc().Find<LresultFromObjectFn>("LresultFromObject");
    if (!answer) return 0;
    if (!object_) object_ = new Object(form);
    const LRESULT result = answer(__uuidof(IAccessible), wParam, object_);
    return result > 0 ? result : 0;
}

void TAccessibleClient::ScreenChanged(TAccessibleSource& form) {
    const HWND window = form.Handle();
    NotifyWinEvent(EVENT_OBJECT_REORDER, window, OBJID_CLIENT, CHILDID_SELF);
    // The first text shown is the screen's heading: a reader speaks its name.
    const std::vector<TAccessibleItem> shown = form.ShownItems();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].role != TAccessibleRole::StaticText) continue;
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, static_cast<LONG>(i + 1));
        break;
    }
    FocusChanged(form);
}

void TAccessibleClient::FocusChanged(TAccessibleSource& form) {
    const HWND window = form.Handle();
    if (GetFocus() != window) return;
    LONG id = CHILDID_SELF;
    const std::vector<TAccessibleItem> shown = form.ShownItems();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].control == form.FocusedItem()) id = static_cast<LONG>(i + 1);
    }
    NotifyWinEvent(EVENT_OBJECT_FOCUS, window, OBJID_CLIENT, id);
}

void TAccessibleClient::Detach() {
    if (!object_) return;
    object_->Detach();
    object_->Release();
    object_ = nullptr;
}

}  // namespace vcl
