#pragma once

#include <memory>
#include <new>

#include "base/Error.h"
#include "base/Text.h"
#include "vcl/Classes.h"
#include "vcl/Host.h"
#include "win/Win.h"

namespace vcl {

class TForm;

// The application object: one per process. It owns the forms it creates,
// runs the message loop and shows the errors that escape event methods.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Also initialises COM for this thread, single-threaded apartment.
    void Initialize();
    void SetMainFormOnTaskBar(bool value) { mainFormOnTaskBar_ = value; }
    bool MainFormOnTaskBar() const { return mainFormOnTaskBar_; }
    void SetTitle(Text title) { title_ = std::move(title); }
    const Text& Title() const { return title_; }
    TForm* MainForm() const { return mainForm_; }

    // Sets reference before the form's constructor runs and clears it when
    // its construction fails; the first form becomes the main form. T is a
    // TForm. Fails as the construction or the window's making fails.
    template <typename T>
    base::Status CreateForm(T*& reference);

    // Applies the starter's show state, then runs the loop until Terminate.
    void Run();
    static void Terminate();

    // The error display: the message with a full stop as needed, the title,
    // OK and the stop icon.
    void ShowException(const Text& message);
    // Shows any error but the silent kind.
    void HandleError(const base::Error& error);

    // The message box being shown: the window it is centred over, and
    // whether it has been.
    struct BoxPlacement {
        HWND over = nullptr;
        bool done = false;
    };
    BoxPlacement& MessageBoxPlacement() { return boxPlacement_; }

private:
    // The forms' way to HandleError (a member rather than a second base).
    class Errors final : public TErrorHandler {
    public:
        explicit Errors(TApplication& application) : application_(application) {}
        void HandleError(const base::Error& error) override { application_.HandleError(error); }

    private:
        TApplication& application_;
    };

    void ApplyStartupShowState();

    Errors errors_{*this};
    BoxPlacement boxPlacement_;

    Text title_;
    TForm* mainForm_ = nullptr;
    bool mainFormOnTaskBar_ = false;
    bool comInitialised_ = false;
};

extern TApplication* Application;

template <typename T>
base::Status TApplication::CreateForm(T*& reference) {
    void* memory = ::operator new(sizeof(T));
    reference = static_cast<T*>(memory);
    std::unique_ptr<T> form(new (memory) T(this));
    if (auto built = form->Construct(); !built) {
        reference = nullptr;
        return built;
    }
    T& created = Adopt(std::move(form));
    void (*terminate)() = nullptr;
    if (!mainForm_) {
        mainForm_ = &created;
        terminate = &Terminate;
    }
    created.LinkApplication({&errors_, terminate, mainFormOnTaskBar_});
    return created.AfterConstruction();
}

}  // namespace vcl
