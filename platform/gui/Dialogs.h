#pragma once
// The small modal dialogs: the one-line input box, the colour dialog and
// the information message. Texts are Windows-1252; colours 0x00BBGGRR.
// The object model reaches them through its dialog seam
// (foundation/app/QDialogs.h), which the shell connects at start-up.
#include <cstdint>
#include <string>

namespace platform {

// Caption in the title bar, prompt above the text field, Value the text
// shown at first; true when the user confirmed (Value holds the entry).
bool RunInputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                   void* parentWidget = nullptr);

// Starts with Color; true when the user confirmed (Color holds the choice).
bool RunColorDialog(uint32_t& color, void* parentWidget = nullptr);

// An information box with an OK button, titled with the application's name.
void RunMessageBox(const std::string& text, void* parentWidget = nullptr);

// The window a message or dialog opened now belongs to, and opens above:
// the modal dialog the user is answering, else the window whose command
// runs (named by a TDialogOwner), else the active window. Parenting to the
// active window alone is not enough: a window that stays on top, or the
// desktop handing the activation elsewhere as a file dialog closes, would
// leave the message beneath the window the user works in.
void* DialogParent();

// Names a window the owner of the dialogs opened while it lives; the
// innermost owner counts. A window that is gone meanwhile counts as none.
class TDialogOwner {
public:
    explicit TDialogOwner(void* window);
    ~TDialogOwner();
    TDialogOwner(const TDialogOwner&) = delete;
    TDialogOwner& operator=(const TDialogOwner&) = delete;
};

// Readies a dialog to be shown: while any window of the program stays on
// top it stays on top too, so that it opens above that window under any
// window manager (one keeps a dialog above its parent, another does not).
void KeepDialogOnTop(void* dialog);

} // namespace platform
