/*
 * Lets a drawing test state the expected pixels as rows of characters: a Sheet gives it a filled
 * bitmap to draw on, and MatchesPicture reads the bitmap back through a key from character to
 * colour.
 */
#pragma once
// Compares a bitmap with a picture drawn in characters, one per pixel.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

inline ::testing::AssertionResult MatchesPicture(const platform::TBitmap32& bmp,
                                                 const std::vector<std::string>& rows,
                                                 const std::map<char, TColor>& key) {
    std::string seen, diffs;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
            const TColor got = bmp.PixelColor(x, y);
            char c = '?';
            // When two characters share a colour, the later one in map order is shown; a colour
            // outside the key stays '?'.
            for (const auto& [ch, colour] : key)
                if (colour == got) c = ch;
            seen += c;
            // A character missing from the key makes at() throw. The 200 limit counts characters
            // of text, not pixels, and only shortens the list.
            if (key.at(rows[y][x]) != got && diffs.size() < 200)
                diffs += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
        }
        seen += '\n';
    }
    if (diffs.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixels differ at " << diffs << "\n" << seen;
}

inline constexpr TColor kBg = RGBColor(10, 20, 30);
inline constexpr TColor kRed = RGBColor(255, 0, 0);

// A small bitmap cleared to a background colour, with its canvas.
struct Sheet {
    // Must stay ahead of c, which is initialised from it.
    platform::TBitmap32 bmp;
    platform::TCanvas& c;
    Sheet(int w, int h, TColor bg = kBg) : bmp(w, h), c(bmp.Canvas()) { bmp.Clear(platform::Color32(bg)); }
    bool Untouched() const {
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Width(); ++x)
                if (bmp.PixelColor(x, y) != kBg) return false;
        return true;
    }
};
