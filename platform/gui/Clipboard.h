#pragma once
// The system clipboard as text (Windows-1252 on our side, as every string).
#include <string>

namespace platform {

void SetClipboardText(const std::string& text);
std::string ClipboardText();

} // namespace platform
