// What a screen reader finds in a window, through Active Accessibility from
// another process, with the kit's commands (tests/support/Probe.h) and
//
//   e2e-reader tree CAPTION         the client area of that window, then each of its
//                                   children: role, name, value, state, default action
//   e2e-reader press CAPTION NAME   the default action of the child of that name
//   e2e-reader events CAPTION       says it is ready, then prints each event of the
//                                   client area of the window of that title
//                                   (NotifyWinEvent) until its input ends; the window
//                                   may appear later

#include "Probe.h"

#include <cstdio>
#include <string>

#include "win/Win.h"
// After the Windows headers.
#include <oleacc.h>

namespace {

using namespace probe;

VARIANT Child(LONG id) {
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    return child;
}

std::string Text(HRESULT result, BSTR text) {
    std::string json = result == S_OK && text ? Json(text) : "null";
    SysFreeString(text);
    return json;
}

std::string Long(HRESULT result, const VARIANT& value) {
    return result == S_OK && value.vt == VT_I4 ? Number(value.lVal) : "null";
}

std::string Describe(IAccessible* object, LONG id) {
    const VARIANT child = Child(id);
    BSTR name = nullptr, value = nullptr, action = nullptr;
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    const HRESULT named = object->get_accName(child, &name);
    const HRESULT valued = object->get_accValue(child, &value);
    const HRESULT acted = object->get_accDefaultAction(child, &action);
    const HRESULT roled = object->get_accRole(child, &role);
    const HRESULT stated = object->get_accState(child, &state);
    LONG left = 0, top = 0, width = 0, height = 0;
    const HRESULT placed = object->accLocation(&left, &top, &width, &height, child);
    const RECT where{left, top, left + width, top + height};
    return "{\"id\":" + Number(id) + ",\"role\":" + Long(roled, role) + ",\"name\":" +
           Text(named, name) + ",\"value\":" + Text(valued, value) + ",\"state\":" +
           Long(stated, state) + ",\"action\":" + Text(acted, action) +
           ",\"location\":" + (placed == S_OK ? Json(where) : "null") + "}";
}

IAccessible* ClientOf(const wchar_t* caption) {
    const HWND window = FindWindowW(nullptr, caption);
    if (!window) return nullptr;
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                          IID_IAccessible, reinterpret_cast<void**>(&object)))) {
        return nullptr;
    }
    return object;
}

int Tree(wchar_t** arguments) {
    IAccessible* object = ClientOf(arguments[0]);
    if (!object) return kNoMatch;
    Print(Describe(object, CHILDID_SELF));
    LONG count = 0;
    object->get_accChildCount(&count);
    for (LONG id = 1; id <= count; ++id) Print(Describe(object, id));
    object->Release();
    return 0;
}

int Press(wchar_t** arguments) {
    IAccessible* object = ClientOf(arguments[0]);
    if (!object) return kNoMatch;
    LONG count = 0;
    object->get_accChildCount(&count);
    int result = kNoMatch;
    for (LONG id = 1; id <= count && result == kNoMatch; ++id) {
        BSTR name = nullptr;
        if (object->get_accName(Child(id), &name) == S_OK && name &&
            std::wstring(name) == arguments[1]) {
            const HRESULT done = object->accDoDefaultAction(Child(id));
            Print("{\"pressed\":" + Number(id) + ",\"result\":" + Number(done) + "}");
            result = 0;
        }
        SysFreeString(name);
    }
    object->Release();
    return result;
}

const char* EventName(DWORD event) {
    switch (event) {
        case EVENT_OBJECT_REORDER:
            return "reorder";
        case EVENT_OBJECT_NAMECHANGE:
            return "namechange";
        case EVENT_OBJECT_FOCUS:
            return "focus";
    }
    return nullptr;
}

const wchar_t* caption = nullptr;
// The first window of that title heard from.
HWND watched = nullptr;
constexpr UINT kHeard = WM_APP + 1;  // wParam: the event, lParam: the child

// Out of context, from every process: the event comes as a message to this
// thread, in the order raised; the question to the window's process is asked
// once the callback has returned.
void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                      DWORD) {
    if (!EventName(event) || !window || object != OBJID_CLIENT) return;
    if (watched ? window != watched : TextOf(window) != caption) return;
    watched = window;
    PostThreadMessageW(GetCurrentThreadId(), kHeard, event, child);
}

// What a reader then finds: whether the window shows, and the name and state
// of the object the event names, found as a reader finds it.
void Tell(DWORD event, LONG child) {
    std::string line = std::string("{\"event\":\"") + EventName(event) +
                       "\",\"child\":" + Number(child) +
                       ",\"shown\":" + Bool(IsWindowVisible(watched) != FALSE);
    IAccessible* object = nullptr;
    VARIANT which;
    VariantInit(&which);
    if (SUCCEEDED(AccessibleObjectFromEvent(watched, static_cast<DWORD>(OBJID_CLIENT),
                                            static_cast<DWORD>(child), &object, &which)) &&
        object) {
        BSTR text = nullptr;
        VARIANT state;
        VariantInit(&state);
        const HRESULT named = object->get_accName(which, &text);
        const HRESULT stated = object->get_accState(which, &state);
        line += ",\"name\":" + Text(named, text) + ",\"state\":" + Long(stated, state);
        object->Release();
    }
    Print(line + "}");
}

// Ends the message loop when the standard input ends.
DWORD WINAPI WatchInput(void* thread) {
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
    }
    PostThreadMessageW(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(thread)), WM_QUIT, 0, 0);
    return 0;
}

int Events(wchar_t** arguments) {
    caption = arguments[0];
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_REORDER, EVENT_OBJECT_NAMECHANGE, nullptr, OnEvent, 0, 0,
                        WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    if (!hook) return 1;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
    Print("{\"ready\":true}");
    const HANDLE input = CreateThread(
        nullptr, 0, WatchInput,
        reinterpret_cast<void*>(static_cast<UINT_PTR>(GetCurrentThreadId())), 0, nullptr);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == kHeard && !message.hwnd) {
            Tell(static_cast<DWORD>(message.wParam), static_cast<LONG>(message.lParam));
        }
        DispatchMessageW(&message);
    }
    UnhookWinEvent(hook);
    if (input) CloseHandle(input);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int result = Main(argc, argv, {{L"tree", 1, Tree}, {L"press", 2, Press},
                                         {L"events", 1, Events}},
                            "tree CAPTION | press CAPTION NAME | events CAPTION");
    CoUninitialize();
    return result;
}
