#pragma once
// The columns of the data-link tests' map sheet, counted from one.
enum MapSheetColumn { kPoint = 1, kCaption, kBorder, kIcon, kShow, kFontSize, kFontName, kFontColor, kFill, kSize };
