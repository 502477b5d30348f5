#pragma once
// The .ods reader's cell layer: the tables' rows and cells of content.xml
// read in one forward pass of our own, driving the same sheets liborcus
// drives; liborcus reads the rest (the sheets, styles and names) from the
// content with its rows taken out. liborcus would hold a copy of the whole
// content, a pooled copy of every formula and a queue of every element
// while it reads, more than the book it makes.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::sheet::files {

class Factory;

// What liborcus leaves to our reader: the style names the cells give,
// whose formats liborcus tells (a row of probe cells it reads in their
// place), by the probe cell's place.
struct OdsCellStyles {
    static constexpr size_t kProbesARow = 1024;
    bool Own = false;  // whether our reader makes the cells
    std::vector<std::string> Names;
    std::unordered_map<size_t, size_t> Xf;  // probe place -> format
};

// The content as liborcus reads it: the rows of every sheet's table taken
// out, the probe cells of `styles` (every style name a cell gives) put in
// the first table. Empty when the content holds no table to read.
std::string OdsContentWithoutCells(const std::string& content, OdsCellStyles& styles);

// Every sheet's cells made from the content, as liborcus made them: its
// values, texts, dates, formulas (with their numeric results) and cell
// formats, in the sheets liborcus appended (f.Sheets, in the tables' order).
void ReadOdsCells(Factory& f, const std::string& content, const OdsCellStyles& styles);

// Whether an .ods's cells go through liborcus as before (the two readers
// compared side by side); our own reader is the default.
bool OdsCellsThroughOrcus();
void SetOdsCellsThroughOrcus(bool orcus);

} // namespace platform::sheet::files
