#pragma once
// The book's history: every change between the outermost begin and end of
// an update is one step. A cell is recorded as it was and became, a
// structural change as the sheet (or the book's list of sheets) it
// replaced, the defined names as their whole list. The history keeps the
// records in order, the step open and the steps to undo and redo; the
// book applies a step's records to itself (WorkbookSteps.cpp).
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/WorkbookDefinedNames.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::sheet {

class BookHistory {
public:
    struct CellRecord {
        int Sheet;
        int32_t Col, Row;
        CellData Before, After;
    };
    struct SheetRecord {
        int Sheet;
        std::shared_ptr<SheetData> Before, After;
        WorkbookChange UndoNote, RedoNote;
    };
    struct BookRecord {
        std::vector<std::shared_ptr<SheetData>> Before, After;
        int ActiveBefore, ActiveAfter;
    };
    // A cell's comment (and its author), or a column's width or a row's height, as it was
    // and became (sizes in pixels, 0 for the default).
    struct SideRecord {
        int Sheet = 0;
        int32_t Col = 0, Row = 0;  // the cell; a size's column or row
        bool Column = false;       // a size: the column's width, else the row's height
        std::string Before, After;
        std::string AuthorBefore, AuthorAfter;  // a comment's writer, empty when unknown
        int32_t SizeBefore = 0, SizeAfter = 0;
    };
    // What a record changed: a cell, a sheet, the book's sheets, the
    // defined names, a sheet's array formulas (in Sheet's Before and
    // After), a comment or a size (both in Side).
    enum class RecordKind : uint8_t { Cell, Sheet, Book, Names, Arrays, Comment, Size };
    struct Record {
        RecordKind Kind;
        CellRecord Cell;
        SheetRecord Sheet;
        BookRecord Book;
        NameList NamesBefore{}, NamesAfter{};
        // Held apart: most records are cells, and comments and sizes are few.
        std::shared_ptr<const SideRecord> Side{};
    };
    using Step = std::vector<Record>;

    // Each record with its kind and the part that kind reads filled in.
    static Record OfCell(int sheet, int32_t col, int32_t row, CellData before, CellData after);
    static Record OfSheet(int sheet, std::shared_ptr<SheetData> before, std::shared_ptr<SheetData> after);
    static Record OfBook(BookRecord book);
    static Record OfNames(NameList before, NameList after);
    // Sheets holding the array formulas before and after, nothing else.
    static Record OfArrays(int sheet, std::shared_ptr<SheetData> before, std::shared_ptr<SheetData> after);
    static Record OfComment(SideRecord side);
    static Record OfSize(SideRecord side);

    // Updates nest; the records of the outermost and all inside it make one
    // step.
    void Begin() { ++Depth_; }
    // Leaves an update; true when it was the outermost one.
    bool Leave() { return --Depth_ <= 0; }
    bool Updating() const { return Depth_ > 0; }

    // Adds a record to the open step.
    void Add(Record r) { Open_.push_back(std::move(r)); }
    // Whether the open step has records.
    bool Recorded() const { return !Open_.empty(); }
    // The open step's last record, or null.
    Record* Last() { return Open_.empty() ? nullptr : &Open_.back(); }
    // The open step becomes the one to undo; what was undone can no
    // longer be redone.
    void Close();
    // The open step's records are dropped.
    void Drop() { Open_.clear(); }

    bool CanUndo() const { return !Undo_.empty(); }
    bool CanRedo() const { return !Redo_.empty(); }
    // Takes the last step done, has `apply` work it backwards, and keeps it
    // to redo; false when there is none or an update is open.
    bool Undo(const std::function<void(Step&)>& apply);
    // The same for the last step undone, worked forwards and kept to undo.
    bool Redo(const std::function<void(Step&)>& apply);
    // Forgets the steps to undo and redo (the open step stays).
    void Clear();

private:
    std::vector<Step> Undo_, Redo_;
    Step Open_;
    int Depth_ = 0;
};

} // namespace platform::sheet
