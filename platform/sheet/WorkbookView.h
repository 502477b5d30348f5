#pragma once
// A view of one workbook sheet over QTableView: cells show their texts with
// their fonts, alignment and fill, merges span, edits go back into the book.
// Two hooks let the data-link window decorate it: a header painter (link
// buttons, ignore boxes, the corner) and a cell painter (swatches, check
// boxes, failure frames), each drawn after the ordinary content.
#include <QTableView>

#include <functional>
#include <memory>

class QPainter;

namespace platform::sheet {

class Workbook;

class WorkbookView : public QTableView {
public:
    explicit WorkbookView(Workbook& book, QWidget* parent = nullptr);
    ~WorkbookView() override;

    Workbook& Book() const { return BookRef; }
    // Shows the book's active sheet again (after a sheet switch or a load).
    void Reload();

    // Called after a header section is painted: horizontal is true for the
    // column header; index is the sheet column or row.
    std::function<void(QPainter&, const QRect&, bool horizontal, int index)> HeaderPainter;
    // Called after a cell is painted.
    std::function<void(QPainter&, const QRect&, int col, int row)> CellPainter;

private:
    Workbook& BookRef;
    struct Impl;
    std::unique_ptr<Impl> P;
};

} // namespace platform::sheet
