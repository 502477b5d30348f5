#pragma once
// The written .xlsx's rewrite: formula results given their kinds.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::sheet::files {

class ArchiveEdit;

// A formula cell whose cached result is a truth value or an error: its name
// ("B7"), the kind ("b" or "e") and the value as the file holds it. An
// empty kind drops the cached result (a formula not computed): a reader
// computes it.
struct ResultKindMark {
    std::string Kind, Value;
};
using ResultKindMarks = std::unordered_map<std::string, ResultKindMark>;

// The error as a spreadsheet file names it; ours that it has no name for
// (a loop, a calculation stopped) are "#VALUE!" there.
std::string XlsxErrorText(const std::string& shown);

// Rewrites the marked cells of each sheet part of the written archive
// ("xl/worksheets/sheetN.xml", N the sheet's place from 1, as libxlsxwriter
// names them); the other entries stay as written.
bool MarkArchiveResultKinds(ArchiveEdit& archive, const std::vector<ResultKindMarks>& sheets, std::string& error);

// A defined name written into the workbook part by hand: libxlsxwriter
// refuses (and so leaves out) a name or formula of 128 bytes or more.
// Name as UTF-8, its sheet's place (-1: the book's), the formula without
// "=" as XML text holds it, and the file's hidden mark.
struct WrittenName {
    std::string Name;
    int Sheet = -1;
    std::string FormulaXml;
    bool Hidden = false;
};

// Marks defined names of the archive's workbook part hidden (hidden="1"),
// each given by its name as written and its sheet's place (-1: the book's);
// libxlsxwriter writes no such mark. The names in `more` are added.
bool MarkArchiveHiddenNames(ArchiveEdit& archive, const std::vector<std::pair<std::string, int>>& names,
                            std::string& error, const std::vector<WrittenName>& more = {});

} // namespace platform::sheet::files
