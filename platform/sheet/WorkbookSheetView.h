#pragma once
// A sheet's view as the book keeps it: the rows and columns hidden, the
// panes frozen, the width of a column that has none of its own. Read from
// and written to the files at their edge; rows and columns put in or taken
// out move it as they move the cells.
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::sheet {

// Rows (columns) by index, held as runs: a file may hide a million rows in
// one stroke.
class SectionRuns {
public:
    bool Contains(int32_t i) const;
    // Adds (hidden) or takes out (!hidden) first..last.
    void Set(int32_t first, int32_t last, bool hidden);
    // `count` sections put in at `first` (taken out when negative): those
    // after move, those taken out go; `end` is one past the last there is.
    void Move(int32_t first, int32_t count, int32_t end);
    // The runs, each (first, last), in order.
    const std::vector<std::pair<int32_t, int32_t>>& Runs() const { return Runs_; }
    bool Empty() const { return Runs_.empty(); }
    bool operator==(const SectionRuns& o) const { return Runs_ == o.Runs_; }

private:
    std::vector<std::pair<int32_t, int32_t>> Runs_;
};

struct SheetView {
    SectionRuns HiddenRows, HiddenColumns;
    // The panes frozen: the columns left of them and the rows above (0 and
    // 0: none).
    int32_t FrozenColumns = 0, FrozenRows = 0;
    // The width in pixels at 96 dpi of a column without one of its own; 0
    // for the grid's default.
    int32_t DefaultColumnWidth = 0;

    bool Plain() const {
        return HiddenRows.Empty() && HiddenColumns.Empty() && FrozenColumns == 0 && FrozenRows == 0 &&
               DefaultColumnWidth == 0;
    }
    // Rows (columns) put in at `first`, taken out when count is negative:
    // what is hidden moves with its cells (a section put in beside hidden
    // ones is shown); the frozen panes stay where they are.
    void Move(bool rows, int32_t first, int32_t count);
};

} // namespace platform::sheet
