#pragma once
// The small dialogs that the object model asks the user with: the one-line
// input box, the colour dialog and an information message. The windows are
// the GUI's: the layer that owns them installs runners at start-up; tests
// install their own and answer without a window. Without a runner nothing
// can be asked: the input box and the colour dialog answer "cancelled" and
// the message goes nowhere.
#include <cstdint>
#include <functional>
#include <string>

// True when the user confirmed; Value holds the entered text then (and is
// left as it was otherwise).
using TQInputQueryRunner =
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;
void SetInputQueryRunner(TQInputQueryRunner runner);
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// True when the user confirmed; Color (0x00BBGGRR) holds the choice then.
using TQColorDialogRunner = std::function<bool(uint32_t& color)>;
void SetColorDialogRunner(TQColorDialogRunner runner);

using TQMessageRunner = std::function<void(const std::string& text)>;
void SetShowMessageRunner(TQMessageRunner runner);
void ShowMessage(const std::string& text);

// A colour dialog as an owner keeps it (the settings tree): starts with
// Color, and holds the chosen colour after a confirmed Execute.
class TQColorDialog {
public:
    virtual ~TQColorDialog() = default;
    uint32_t Color = 0;
    virtual bool Execute();
};
