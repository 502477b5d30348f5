#pragma once
// The main window keeps the layout of its tool-bar rows in the registry as
// one text: per band "1"/"0" for a new row, "1"/"0" for visible, the width in
// decimal, then "#". Reading is forgiving: a malformed piece leaves its band
// as it is, and bands past the end of the text keep their layout.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QMainWindow;

struct TQCoolBand {
    bool Break = false; // starts a new row
    bool Visible = true;
    int32_t Width = 0;
    bool operator==(const TQCoolBand&) const = default;
};

std::string CoolBarToText(const std::vector<TQCoolBand>& bands);
void TextToCoolBar(std::vector<TQCoolBand>& bands, std::string_view text);

// The bands of a main window are its tool bars, in order; a tool-bar break
// before a bar starts its row.
std::vector<TQCoolBand> CoolBarBands(QMainWindow& window);
void ApplyCoolBarBands(QMainWindow& window, const std::vector<TQCoolBand>& bands);
