#pragma once
// A view of one workbook sheet over QTableView: cells show their texts with
// their fonts, alignment and fill, merges span, edits go back into the book.
// Two hooks let the data-link window decorate it: a header painter (link
// buttons, ignore boxes, the corner) and a cell painter (swatches, check
// boxes, failure frames), each drawn after the ordinary content.
//
// The grid works as a spreadsheet's: it shows the used part of the sheet and
// grows as the user moves or scrolls on, up to the sheet's last row and
// column and never past them; Enter, Tab and their shifted keys commit and
// move (Enter after a run of Tabs goes back to the column the run started
// in), Ctrl with an arrow key goes to the edge of the data block (with Shift
// the selection goes along), F2 edits with the cursor after the text,
// Ctrl+Y and Ctrl+Shift+Z redo, Delete clears the selection, BackSpace
// starts an empty edit; a text wider than its cell runs on over the empty
// cells to its right. A header edge dragged gives its column (row) a size in
// the book as one step of its history, however often the pointer moved.
#include "platform/sheet/formats/GeneralNumbers.h"

#include <QTableView>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QPainter;

namespace platform::sheet {

class Workbook;
struct CellRange;

using formats::GeneralNumberToFit;

class WorkbookView : public QTableView {
public:
    explicit WorkbookView(Workbook& book, QWidget* parent = nullptr);
    ~WorkbookView() override;

    Workbook& Book() const { return BookRef; }
    // Shows the book's active sheet again (after a sheet switch or a load).
    void Reload();

    // The rows and columns the grid offers now (it grows as the user moves).
    int32_t ShownRows() const;
    int32_t ShownColumns() const;
    // Grows the grid so that the cell is shown (clipped to the sheet).
    void Reach(int32_t col, int32_t row);

    // The bounding range of the selection (the current cell without one);
    // false when there is neither.
    bool SelectedRange(CellRange& range) const;
    // Selects the range (clipped to the sheet) with its top-left cell
    // current, and scrolls to it.
    void SelectRange(const CellRange& range);
    // Goes where an address as typed into a name box says: "C2", "$A$1:B5",
    // "Sheet2!B3", "'North Island'!A1:B2" (the sheet made active; sheet
    // names compared in any case and letter form), or a defined name that
    // stands for cells ("Budget": its range, on its sheet). False when the
    // text names no cell of the sheet or no sheet of the book; nothing
    // changes then.
    bool GoTo(const QString& address);
    // The selection as the name box shows it: "B3", "A1:C4".
    QString SelectionAddress() const;
    // Clears the values of the selected cells, as one step of the history.
    void ClearSelectedCells();
    // Commits an edit in progress, if any.
    void CommitEdit();
    // Ctrl+Shift+Enter: the text entered as one array formula over the
    // selection (the current cell when the selection does not hold it); a
    // text that is no formula goes into the current cell. A refusal (part
    // of an array) is told through Refused and changes nothing.
    bool EnterArrayFormula(const std::string& text);
    // Tells why an edit was refused ("You cannot change only part of an
    // array."): through Refused where the window set it, else in a message box.
    void Refuse(const std::string& why);
    std::function<void(const std::string&)> Refused;

    // The panes the sheet's frozen rows and columns stay in while the grid
    // scrolls (the top rows, the left columns, their corner, as there are):
    // where pane `index` lies over the view, and the first row and column
    // it shows. False past the last.
    bool FrozenPane(int index, QRect& geometry, int& firstRow, int& firstCol) const;

    // Called after a header section is painted: horizontal is true for the
    // column header; index is the sheet column or row.
    std::function<void(QPainter&, const QRect&, bool horizontal, int index)> HeaderPainter;
    // Called after a cell is painted.
    std::function<void(QPainter&, const QRect&, int col, int row)> CellPainter;

    struct Impl;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    using QTableView::edit;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;

private:
    Workbook& BookRef;
    std::unique_ptr<Impl> P;
    friend struct Impl;
};

} // namespace platform::sheet
