#include "vcl/Application.h"

#include <objbase.h>

#include "vcl/Form.h"

namespace vcl {

TApplication* Application = nullptr;

TApplication::TApplication() : TComponent(nullptr) { Application = this; }

TApplication::~TApplication() {
    mainForm_ = nullptr;
    DestroyComponents();
    if (comInitialised_) CoUninitialize();
    Application = nullptr;
}

void TApplication::Initialize() {
    comInitialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

void TApplication::ApplyStartupShowState() {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    if (!(startup.dwFlags & STARTF_USESHOWWINDOW)) return;
    const HWND window = mainForm_->Handle();
    if (startup.wShowWindow == SW_SHOWMAXIMIZED) ShowWindow(window, SW_SHOWMAXIMIZED);
    if (startup.wShowWindow == SW_SHOWMINNOACTIVE) ShowWindow(window, SW_SHOWMINNOACTIVE);
}

void TApplication::Run() {
    if (!mainForm_) return;
    if (mainForm_->Handle()) {
        ApplyStartupShowState();
        if (!IsWindowVisible(mainForm_->Handle())) ShowWindow(mainForm_->Handle(), SW_SHOW);
    }
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::ShowException(const Text& message) {
    const HWND owner = mainForm_ ? mainForm_->Handle() : nullptr;
    MessageBoxW(owner, win::W(base::DisplayText(message)), win::W(title_), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleError(const base::Error& error) {
    if (!error.IsSilent()) ShowException(error.Message());
}

}  // namespace vcl
