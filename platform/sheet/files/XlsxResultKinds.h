#pragma once
// The written .xlsx's rewrite: formula results given their kinds.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::sheet::files {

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

// Rewrites the marked cells of each sheet part of the archive at `path`
// ("xl/worksheets/sheetN.xml", N the sheet's place from 1, as libxlsxwriter
// names them); the other entries stay as written.
bool MarkArchiveResultKinds(const std::string& path, const std::vector<ResultKindMarks>& sheets, std::string& error);

// Marks defined names of the archive's workbook part hidden (hidden="1"),
// each given by its name as written and its sheet's place (-1: the book's);
// libxlsxwriter writes no such mark.
bool MarkArchiveHiddenNames(const std::string& path, const std::vector<std::pair<std::string, int>>& names,
                            std::string& error);

} // namespace platform::sheet::files
