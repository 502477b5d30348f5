#pragma once
// Text on the canvas in the manner of the old platform: a logical font
// record, fonts made from it (a made font can be turned by its escapement,
// counter-clockwise about the text's top-left corner), text written with its
// top-left corner at (x, y), character widths and the height of a text.
//
// Fonts are named as the program names them ("Arial", "Verdana", ...). The
// Windows faces are absent here: each is pinned to a substitute from
// fonts-liberation2, so that text measures the same on every machine
// (SubstituteFontFace). Strings are Windows-1252.
//
// A made font renders each character once, turned by its escapement, on
// first use and keeps it; writing a text places the kept characters one
// after the other along the turned baseline. Fonts made from equal records
// share what they rendered, and a character is rendered into an image of
// about its own size, so text from a map of many sizes and angles costs
// work in proportion to the ink it puts down.
#include <cstdint>
#include <string>

#include "platform/core/Types.h"

namespace platform {

class TCanvas;
struct TFont;

// Output quality of a logical font: the anti-aliased qualities blend the
// edges of the characters, the others write whole pixels.
enum : uint8_t {
    fqDefault = 0,
    fqDraft = 1,
    fqProof = 2,
    fqNonAntialiased = 3,
    fqAntialiased = 4,
    fqClearType = 5,
};

// The logical font record (60 bytes).
struct TLogFont {
    int32_t Height = 0;      // < 0: character height in pixels; > 0: cell height; 0: 12 pixels
    int32_t Width = 0;       // not used: characters keep their shape
    int32_t Escapement = 0;  // tenths of a degree, counter-clockwise
    int32_t Orientation = 0;
    int32_t Weight = 400;    // 700 bold
    uint8_t Italic = 0;
    uint8_t Underline = 0;
    uint8_t StrikeOut = 0;
    uint8_t CharSet = 1;
    uint8_t OutPrecision = 0;
    uint8_t ClipPrecision = 0;
    uint8_t Quality = fqDefault;
    uint8_t PitchAndFamily = 0;
    char FaceName[32] = {};

    std::string Face() const;
    void SetFace(const std::string& name); // cut to 31 characters
    friend bool operator==(const TLogFont& a, const TLogFont& b);
};

// The face that is drawn for a font name.
std::string SubstituteFontFace(const std::string& name);

// Windows draws (Qt's font substitutions, once an application object
// exists), so that windows naming "MS Sans Serif" or "Tahoma" measure as
// their fixed layouts expect.
void PinWindowFontFaces();

// The record of a canvas font: height -round(size * pixelsPerInch / 72),
// weight 700 when bold, the name, default quality, no escapement.
TLogFont LogFontOf(const TFont& font, int pixelsPerInch = 96);
// The record of the canvas's font at the canvas's resolution.
TLogFont LogFontOf(const TCanvas& canvas);

class TFontHandle;
// Null when no font can be made.
TFontHandle* CreateFontHandle(const TLogFont& font);
void FreeFontHandle(TFontHandle* font);
const TLogFont& FontHandleRecord(const TFontHandle* font);
// The family Qt resolved the font to (for checks of the substitutes).
std::string FontHandleFamily(const TFontHandle* font);

// Characters rendered so far in the process. A character is rendered once
// per font record (fonts made from equal records share it) while the
// process's store of rendered characters, bounded in size, keeps it.
uint64_t RenderedGlyphCount();

// Measures with a made font: the sum of the characters' advances, and the
// cell height (ascent + descent) of the font.
int FontTextWidth(TFontHandle* font, const std::string& text);
int FontTextHeight(TFontHandle* font);

// Measures and writes with the canvas's font (made once for as long as the
// canvas's font stays the same). The text's colour is the font's; a solid
// brush first fills the text's cell, a clear one leaves what is there.
int CanvasTextWidth(TCanvas& canvas, const std::string& text);
int CanvasTextHeight(TCanvas& canvas, const std::string& text);
void CanvasTextOut(TCanvas& canvas, int x, int y, const std::string& text);
// Writes only inside the clip rectangle.
void CanvasTextRect(TCanvas& canvas, const TRect& clip, int x, int y, const std::string& text);
// Writes with a made font instead of the canvas's (selected for the one call).
void CanvasTextOutWith(TCanvas& canvas, TFontHandle* font, int x, int y, const std::string& text);

} // namespace platform
