// The book's history: the steps kept in order (BookHistory). The book
// records its changes and applies a step in WorkbookSteps.cpp.
#include "platform/sheet/WorkbookHistory.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform::sheet {

// The cells come by value and are moved in; the sheet and book parts stay empty, and the names and
// Side take their defaults.
BookHistory::Record BookHistory::OfCell(int sheet, int32_t col, int32_t row, CellData before, CellData after) {
    return Record{RecordKind::Cell, {sheet, col, row, std::move(before), std::move(after)}, {}, {}};
}

BookHistory::Record BookHistory::OfSheet(int sheet, std::shared_ptr<SheetData> before,
                                         std::shared_ptr<SheetData> after) {
    return Record{RecordKind::Sheet, {}, {sheet, std::move(before), std::move(after), {}, {}}, {}};
}

BookHistory::Record BookHistory::OfBook(BookRecord book) {
    return Record{RecordKind::Book, {}, {}, std::move(book)};
}

BookHistory::Record BookHistory::OfNames(NameList before, NameList after) {
    return Record{RecordKind::Names, {}, {}, {}, std::move(before), std::move(after)};
}

BookHistory::Record BookHistory::OfArrays(int sheet, std::shared_ptr<SheetData> before,
                                          std::shared_ptr<SheetData> after) {
    // Fills the same part as OfSheet, so Kind alone tells the two apart.
    return Record{RecordKind::Arrays, {}, {sheet, std::move(before), std::move(after), {}, {}}, {}};
}

BookHistory::Record BookHistory::OfComment(SideRecord side) {
    Record r{RecordKind::Comment, {}, {}, {}};
    // Held as shared and const, so copies of the record point to one SideRecord.
    r.Side = std::make_shared<const SideRecord>(std::move(side));
    return r;
}

BookHistory::Record BookHistory::OfSize(SideRecord side) {
    Record r{RecordKind::Size, {}, {}, {}};
    r.Side = std::make_shared<const SideRecord>(std::move(side));
    return r;
}

void BookHistory::Close() {
    // Pushed even when it has no records, so ask Recorded() first.
    Undo_.push_back(std::move(Open_));
    Redo_.clear();
    // A moved-from vector has no promised content; clearing it makes the next step start empty.
    Open_.clear();
}

bool BookHistory::Undo(const std::function<void(Step&)>& apply) {
    if (Undo_.empty() || Updating()) return false;
    Step step = std::move(Undo_.back());
    Undo_.pop_back();
    apply(step);
    // With steps A and B done, two undos leave Redo_ as B, A, so Redo takes A first.
    Redo_.push_back(std::move(step));
    return true;
}

bool BookHistory::Redo(const std::function<void(Step&)>& apply) {
    if (Redo_.empty() || Updating()) return false;
    Step step = std::move(Redo_.back());
    Redo_.pop_back();
    apply(step);
    // Pushed directly, since Close() would clear the steps still waiting in Redo_.
    Undo_.push_back(std::move(step));
    return true;
}

// Depth_ stays too, so an update under way can still close into a step.
void BookHistory::Clear() {
    Undo_.clear();
    Redo_.clear();
}

} // namespace platform::sheet
