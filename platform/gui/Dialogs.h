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

} // namespace platform
