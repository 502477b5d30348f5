#include "platform/sheet/WorkbookView.h"

#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace platform::sheet {

namespace {

QString ToQt(const std::string& cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }

// Rows and columns beyond the last used ones, so that there is room to type;
// the grid grows by as many when the user moves or scrolls to its end.
constexpr int32_t kSpareRows = 50;
constexpr int32_t kSpareCols = 10;
constexpr int32_t kLeastRows = 100;
constexpr int32_t kLeastCols = 26;

class SheetModel final : public QAbstractTableModel, public WorkbookListener {
public:
    Workbook& Book;
    // Around a reset: the view keeps its cursor when the same sheet is shown
    // again (rows inserted, a sheet renamed), else starts at A1.
    std::function<void()> BeforeReset;
    std::function<void(bool sameSheet)> AfterReset;
    // Merges changed.
    std::function<void()> MergesChanged;
    // An edit refused, with the reason (a cell of an array typed into).
    std::function<void(const std::string&)> Refused;
    // Rows or columns were added at the grid's end (after those it had).
    std::function<void(int32_t rows, int32_t cols)> Grown;
    int32_t Rows = 0, Cols = 0;

    explicit SheetModel(Workbook& book) : Book(book) {
        Measure();
        Book.AddListener(this);
    }
    ~SheetModel() override { Book.RemoveListener(this); }

    // The used part of the active sheet and room beyond it.
    int32_t UsedRows() const {
        return std::min<int32_t>(kSheetRows, std::max<int32_t>(kLeastRows, Book.LastRow(Book.ActiveSheet()) + 1 + kSpareRows));
    }
    int32_t UsedCols() const {
        return std::min<int32_t>(kSheetColumns,
                                 std::max<int32_t>(kLeastCols, Book.LastColumn(Book.ActiveSheet()) + 1 + kSpareCols));
    }
    void Measure() {
        Rows = UsedRows();
        Cols = UsedCols();
    }
    // Appends rows and columns up to the counts given (never past the sheet).
    void Grow(int32_t rows, int32_t cols) {
        rows = std::min(rows, kSheetRows);
        cols = std::min(cols, kSheetColumns);
        if (rows > Rows) {
            beginInsertRows({}, Rows, rows - 1);
            Rows = rows;
            endInsertRows();
        }
        const bool grown = rows > Rows || cols > Cols;
        const int32_t hadRows = Rows, hadCols = Cols;
        if (cols > Cols) {
            beginInsertColumns({}, Cols, cols - 1);
            Cols = cols;
            endInsertColumns();
        }
        if (grown && Grown) Grown(hadRows, hadCols);
    }
    void Reset(bool sameSheet) {
        if (BeforeReset) BeforeReset();
        beginResetModel();
        Measure();
        endResetModel();
        if (AfterReset) AfterReset(sameSheet);
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Rows; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Cols; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const int s = Book.ActiveSheet(), c = index.column(), r = index.row();
        switch (role) {
        case Qt::DisplayRole: return ToQt(Book.GetCellText(s, c, r));
        case Qt::EditRole: return ToQt(Book.GetCellEditText(s, c, r));
        case Qt::FontRole: {
            CellStyle st = Book.GetCellStyle(s, c, r);
            Book.ConditionalStyle(s, c, r, st);
            QFont f(ToQt(st.FontName));
            f.setPointSizeF(st.FontSize);
            f.setBold(st.Bold);
            f.setItalic(st.Italic);
            f.setUnderline(st.Underline);
            return f;
        }
        case Qt::TextAlignmentRole: {
            CellStyle st = Book.GetCellStyle(s, c, r);
            Qt::Alignment h = Qt::AlignLeft;
            double v;
            bool truth;
            // In the general alignment a truth value stands in the middle.
            if (st.Align == HAlign::Center || (st.Align == HAlign::General && Book.GetCellTruth(s, c, r, truth)))
                h = Qt::AlignHCenter;
            else if (st.Align == HAlign::Right || (st.Align == HAlign::General && Book.GetCellNumber(s, c, r, v)))
                h = Qt::AlignRight;
            // A merged cell's text stands at its bottom, as spreadsheets put
            // it by default.
            CellRange merge;
            return QVariant::fromValue(h | (Book.MergeAt(s, c, r, merge) ? Qt::AlignBottom : Qt::AlignVCenter));
        }
        case Qt::ForegroundRole: {
            // The colour a number format gives its number ([Red]), else the
            // cell's font colour.
            int32_t colour = Book.GetCellColour(s, c, r);
            if (colour < 0) {
                CellStyle st = Book.GetCellStyle(s, c, r);
                Book.ConditionalStyle(s, c, r, st);
                colour = st.FontColour;
            }
            if (colour < 0) return {};
            return QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
        }
        case Qt::ToolTipRole: {
            // A comment shows when the pointer rests on its cell.
            if (!Book.HasCellComment(s, c, r)) return {};
            return ToQt(Book.GetCellComment(s, c, r));
        }
        case Qt::BackgroundRole: {
            CellStyle st = Book.GetCellStyle(s, c, r);
            // A conditional format's fill over the cell's own.
            Book.ConditionalStyle(s, c, r, st);
            if (st.Fill < 0) return {};
            return QColor((st.Fill >> 16) & 0xFF, (st.Fill >> 8) & 0xFF, st.Fill & 0xFF);
        }
        default: return {};
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::EditRole) return false;
        const std::string text = Utf8ToCp1252(value.toString().toStdString());
        std::string why =
            Book.ArrayRefusal(Book.ActiveSheet(), CellRange{index.column(), index.row(), index.column(), index.row()});
        if (why.empty()) why = Book.EntryFault(Book.ActiveSheet(), index.column(), index.row(), text);
        if (!why.empty()) {
            if (Refused) Refused(why);
            return false;
        }
        Book.EnterCellText(Book.ActiveSheet(), index.column(), index.row(), text);
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return o == Qt::Horizontal ? ToQt(ColumnName(section)) : QString::number(section + 1);
    }

    void WorkbookChanged(const WorkbookChange& c) override {
        switch (c.What) {
        case WorkbookChange::CellsChanged:
        case WorkbookChange::FormatChanged: {
            if (c.Sheet != Book.ActiveSheet()) return;
            // A change may reach past the grid (a whole column cleared): the
            // grid grows to what the sheet holds, not to the change.
            if (c.Range.Bottom >= Rows || c.Range.Right >= Cols) Grow(UsedRows(), UsedCols());
            const int32_t bottom = std::min(c.Range.Bottom, Rows - 1), right = std::min(c.Range.Right, Cols - 1);
            if (c.Range.Top <= bottom && c.Range.Left <= right)
                emit dataChanged(index(c.Range.Top, c.Range.Left), index(bottom, right));
            if (c.What == WorkbookChange::FormatChanged && MergesChanged) MergesChanged();
            return;
        }
        case WorkbookChange::SheetSwitched:
        case WorkbookChange::BookReplaced: Reset(false); return;
        case WorkbookChange::SheetsChanged:
            if (c.Sheet == Book.ActiveSheet()) Reset(true);
            return;
        default:
            if (c.Sheet == Book.ActiveSheet()) Reset(true);
        }
    }
};

class DecoratedHeader final : public QHeaderView {
public:
    WorkbookView& View;
    DecoratedHeader(Qt::Orientation o, WorkbookView& view) : QHeaderView(o, &view), View(view) {
        setSectionsClickable(true);
    }
    void paintSection(QPainter* painter, const QRect& rect, int index) const override {
        painter->save();
        QHeaderView::paintSection(painter, rect, index);
        painter->restore();
        if (View.HeaderPainter) {
            painter->save();
            View.HeaderPainter(*painter, rect, orientation() == Qt::Horizontal, index);
            painter->restore();
        }
    }
};

// Tells when a mouse button goes down on a header and when it is let go.
class HeaderHold final : public QObject {
public:
    std::function<void(bool held)> Changed;
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        // The sizes are final by the release: a drag resizes as it moves.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            Changed(true);
        else if (event->type() == QEvent::MouseButtonRelease &&
                 static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
            Changed(false);
        return false;
    }
};

// A frozen pane's header is drawn over the grid's own: what the mouse does
// on it is done on the grid's header, at the same section and offset, so
// that a click there selects, sizes and reaches whatever watches the
// grid's header (the data link's buttons) as a click on the grid's does.
class PaneHeaderForward final : public QObject {
public:
    QHeaderView *From, *To;
    PaneHeaderForward(QHeaderView* from, QHeaderView* to) : QObject(from), From(from), To(to) {}
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick &&
            t != QEvent::MouseMove)
            return false;
        auto* e = static_cast<QMouseEvent*>(event);
        // Both headers have the same sections: they differ only by where
        // each is scrolled to.
        const int shift = From->offset() - To->offset();
        const bool across = From->orientation() == Qt::Horizontal;
        const QPointF at = e->position() + (across ? QPointF(shift, 0) : QPointF(0, shift));
        QMouseEvent copy(t, at, e->globalPosition(), e->button(), e->buttons(), e->modifiers());
        const QPointer<QHeaderView> from(From);
        QCoreApplication::sendEvent(To->viewport(), &copy);
        // The pointer's shape the grid's header chose (over a section's edge).
        if (from) from->viewport()->setCursor(To->viewport()->cursor());
        return true;
    }
};

// A text that runs on over empty cells to its right: drawn by the view after
// the cells, over the grid lines between them.
struct Overflow {
    int32_t Row = 0, First = 0, Last = 0;
    QString Text;
    QFont Font;
    QVariant Colour;  // the text's own, if any
};

} // namespace

struct WorkbookView::Impl {
    WorkbookView& View;
    std::unique_ptr<SheetModel> Model;
    // The texts running over their cells' edges in the rows shown, found
    // before each paint.
    std::vector<Overflow> Overflows;
    // The next editor starts empty (BackSpace).
    bool StartEmpty = false;
    // The cursor and selection kept over a reset of the same sheet.
    int32_t KeptCol = -1, KeptRow = -1;
    CellRange KeptRange;
    bool HadRange = false;
    // The column a run of Tabs started in (-1 outside a run): Enter goes
    // back to it. Any other move of the cursor ends the run.
    int32_t TabRunCol = -1;
    bool Stepping = false;
    // The sections given a size of their own (by the book or a drag), and
    // whether the sizes are being applied (not dragged).
    std::vector<int32_t> SizedCols, SizedRows;
    bool ApplyingSizes = false;
    // The rows and columns hidden in the grid, and the grid's own column
    // width (-1 until known).
    std::vector<int32_t> HiddenRows, HiddenCols;
    int GridColumnWidth = -1;
    // A mouse button held on a header, and the sections sized meanwhile.
    bool HeaderHeld = false;
    std::vector<std::pair<bool, int32_t>> HeldSections;

    explicit Impl(WorkbookView& view) : View(view) {}

    // The active sheet's column widths and row heights, the others at the
    // grid's default: another sheet or book keeps none of these.
    void ApplySizes() {
        ApplyingSizes = true;
        const Workbook& b = View.BookRef;
        const int s = b.ActiveSheet();
        QHeaderView* h = View.horizontalHeader();
        QHeaderView* v = View.verticalHeader();
        // A column without a width of its own is as wide as its sheet says.
        if (GridColumnWidth < 0) GridColumnWidth = h->defaultSectionSize();
        const SheetView view = b.View(s);
        const int usual = view.DefaultColumnWidth > 0 ? view.DefaultColumnWidth : GridColumnWidth;
        if (h->defaultSectionSize() != usual) h->setDefaultSectionSize(usual);
        for (int32_t c : SizedCols)
            if (c < Model->Cols) h->resizeSection(c, h->defaultSectionSize());
        for (int32_t r : SizedRows)
            if (r < Model->Rows) v->resizeSection(r, v->defaultSectionSize());
        SizedCols.clear();
        SizedRows.clear();
        for (const auto& [c, px] : b.ColumnWidths(s))
            if (c < Model->Cols) h->resizeSection(c, px), SizedCols.push_back(c);
        for (const auto& [r, px] : b.RowHeights(s))
            if (r < Model->Rows) v->resizeSection(r, px), SizedRows.push_back(r);
        // The rows and columns hidden are not drawn; those hidden before
        // (another sheet's, or shown again) are.
        for (int32_t r : HiddenRows)
            if (r < Model->Rows) View.setRowHidden(r, false);
        for (int32_t c : HiddenCols)
            if (c < Model->Cols) View.setColumnHidden(c, false);
        HiddenRows.clear();
        HiddenCols.clear();
        HideFrom(view, 0, 0);
        ApplyingSizes = false;
        ApplyFrozen();
    }
    // Hides the sheet's hidden rows and columns from `rows` and `cols` on,
    // as far as the grid reaches.
    void HideFrom(const SheetView& view, int32_t rows, int32_t cols) {
        for (const auto& [first, last] : view.HiddenRows.Runs())
            for (int32_t r = std::max(first, rows); r <= last && r < Model->Rows; ++r)
                View.setRowHidden(r, true), HiddenRows.push_back(r);
        for (const auto& [first, last] : view.HiddenColumns.Runs())
            for (int32_t c = std::max(first, cols); c <= last && c < Model->Cols; ++c)
                View.setColumnHidden(c, true), HiddenCols.push_back(c);
    }
    // The sizes of the rows and columns from `rows` and `cols` on, newly
    // added to the grid.
    void ApplyNewSizes(int32_t rows, int32_t cols) {
        ApplyingSizes = true;
        const Workbook& b = View.BookRef;
        const int s = b.ActiveSheet();
        for (const auto& [c, px] : b.ColumnWidths(s))
            if (c >= cols && c < Model->Cols) View.horizontalHeader()->resizeSection(c, px), SizedCols.push_back(c);
        for (const auto& [r, px] : b.RowHeights(s))
            if (r >= rows && r < Model->Rows) View.verticalHeader()->resizeSection(r, px), SizedRows.push_back(r);
        HideFrom(b.View(s), rows, cols);
        ApplyingSizes = false;
        ApplyFrozen();
    }
    // A section dragged to a new size: the book keeps it. While a mouse
    // button is held on a header the sizes wait, so that a drag is one step
    // of the history however often the pointer moves.
    void Dragged(bool column, int32_t index, int size) {
        if (ApplyingSizes) return;
        (column ? SizedCols : SizedRows).push_back(index);
        if (HeaderHeld) {
            const std::pair<bool, int32_t> section{column, index};
            if (std::find(HeldSections.begin(), HeldSections.end(), section) == HeldSections.end())
                HeldSections.push_back(section);
            return;
        }
        Workbook& b = View.BookRef;
        if (column)
            b.SetColumnWidth(b.ActiveSheet(), index, size);
        else
            b.SetRowHeight(b.ActiveSheet(), index, size);
    }
    // Frozen panes: copies of the grid laid over its top rows, its left
    // columns and their corner (sharing its model, selection and painting),
    // which stay while the grid scrolls under them. Made again whenever the
    // grid's sizes are applied.
    std::vector<std::unique_ptr<QTableView>> Panes;
    int32_t FrozenCols = 0, FrozenRows = 0;
    void ApplyFrozen() {
        // The panes go once the event under way is done with them: a click
        // on a pane's header may grow the grid, which makes them again.
        for (auto& pane : Panes) {
            pane->hide();
            pane.release()->deleteLater();
        }
        Panes.clear();
        const SheetView v = View.BookRef.View(View.BookRef.ActiveSheet());
        FrozenCols = std::min(v.FrozenColumns, Model->Cols);
        FrozenRows = std::min(v.FrozenRows, Model->Rows);
        if (FrozenRows > 0) Panes.push_back(MakePane(true, false));
        if (FrozenCols > 0) Panes.push_back(MakePane(false, true));
        if (FrozenRows > 0 && FrozenCols > 0) Panes.push_back(MakePane(true, true));
        PlacePanes();
    }
    std::unique_ptr<QTableView> MakePane(bool rows, bool cols) {
        auto pane = std::make_unique<QTableView>(&View);
        QTableView* p = pane.get();
        p->setHorizontalHeader(new DecoratedHeader(Qt::Horizontal, View));
        p->setVerticalHeader(new DecoratedHeader(Qt::Vertical, View));
        p->setModel(View.model());
        QItemSelectionModel* own = p->selectionModel();
        p->setSelectionModel(View.selectionModel());
        delete own;
        p->setItemDelegate(View.itemDelegate());
        p->setWordWrap(false);
        p->setFocusPolicy(Qt::NoFocus);
        p->setEditTriggers(QAbstractItemView::NoEditTriggers);
        p->setFrameShape(QFrame::NoFrame);
        p->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        p->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        p->setHorizontalScrollMode(View.horizontalScrollMode());
        p->setVerticalScrollMode(View.verticalScrollMode());
        p->setShowGrid(View.showGrid());
        // Its headers only where the grid's would scroll away.
        p->horizontalHeader()->setVisible(cols && View.horizontalHeader()->isVisible());
        p->verticalHeader()->setVisible(rows && View.verticalHeader()->isVisible());
        QHeaderView* h = View.horizontalHeader();
        QHeaderView* vh = View.verticalHeader();
        p->horizontalHeader()->setDefaultSectionSize(h->defaultSectionSize());
        p->verticalHeader()->setDefaultSectionSize(vh->defaultSectionSize());
        p->horizontalHeader()->setMinimumSectionSize(h->minimumSectionSize());
        p->verticalHeader()->setMinimumSectionSize(vh->minimumSectionSize());
        p->verticalHeader()->setFixedWidth(vh->width());
        p->horizontalHeader()->setFixedHeight(h->height());
        for (int32_t c : SizedCols)
            if (c < Model->Cols) p->setColumnWidth(c, View.columnWidth(c));
        for (int32_t r : SizedRows)
            if (r < Model->Rows) p->setRowHeight(r, View.rowHeight(r));
        for (int32_t c : HiddenCols) p->setColumnHidden(c, true);
        for (int32_t r : HiddenRows) p->setRowHidden(r, true);
        for (const CellRange& m : View.BookRef.Merges(View.BookRef.ActiveSheet()))
            if (m.Bottom < Model->Rows && m.Right < Model->Cols)
                p->setSpan(m.Top, m.Left, m.Bottom - m.Top + 1, m.Right - m.Left + 1);
        // A pane of the top rows scrolls across with the grid, one of the
        // left columns up and down.
        if (!cols) {
            p->horizontalScrollBar()->setValue(View.horizontalScrollBar()->value());
            QObject::connect(View.horizontalScrollBar(), &QScrollBar::valueChanged, p->horizontalScrollBar(), &QScrollBar::setValue);
        }
        if (!rows) {
            p->verticalScrollBar()->setValue(View.verticalScrollBar()->value());
            QObject::connect(View.verticalScrollBar(), &QScrollBar::valueChanged, p->verticalScrollBar(), &QScrollBar::setValue);
        }
        QObject::connect(h, &QHeaderView::sectionResized, p, [p](int i, int, int size) { p->setColumnWidth(i, size); });
        QObject::connect(vh, &QHeaderView::sectionResized, p, [p](int i, int, int size) { p->setRowHeight(i, size); });
        for (QHeaderView* own : {p->horizontalHeader(), p->verticalHeader()})
            own->viewport()->installEventFilter(
                new PaneHeaderForward(own, own->orientation() == Qt::Horizontal ? h : vh));
        p->setProperty("frozenRows", rows);
        p->setProperty("frozenCols", cols);
        p->show();
        return pane;
    }
    // Each pane over the grid's frozen part, its headers over the grid's.
    void PlacePanes() {
        const int f = View.frameWidth();
        const int vw = View.verticalHeader()->isVisible() ? View.verticalHeader()->width() : 0;
        const int hh = View.horizontalHeader()->isVisible() ? View.horizontalHeader()->height() : 0;
        int w = 0, hgt = 0;
        for (int32_t c = 0; c < FrozenCols; ++c) w += View.isColumnHidden(c) ? 0 : View.columnWidth(c);
        for (int32_t r = 0; r < FrozenRows; ++r) hgt += View.isRowHidden(r) ? 0 : View.rowHeight(r);
        const QRect port = View.viewport()->geometry();
        for (auto& pane : Panes) {
            const bool rows = pane->property("frozenRows").toBool(), cols = pane->property("frozenCols").toBool();
            // The top rows beside their numbers, the left columns below
            // their letters, the corner with both.
            if (rows && cols)
                pane->setGeometry(f, f, vw + w, hh + hgt);
            else if (rows)
                pane->setGeometry(f, port.top(), vw + port.width(), hgt);
            else
                pane->setGeometry(port.left(), f, w, hh + port.height());
            pane->raise();
        }
    }

    // The button let go: the sections sized meanwhile go to the book as one step.
    void HeaderReleased() {
        HeaderHeld = false;
        if (HeldSections.empty()) return;
        const auto sections = std::move(HeldSections);
        HeldSections.clear();
        Workbook& b = View.BookRef;
        const int s = b.ActiveSheet();
        b.BeginUpdate();
        for (const auto& [column, index] : sections) {
            if (column)
                b.SetColumnWidth(s, index, View.horizontalHeader()->sectionSize(index));
            else
                b.SetRowHeight(s, index, View.verticalHeader()->sectionSize(index));
        }
        b.EndUpdate();
    }

    const Overflow* OverflowAt(int32_t row, int32_t col) const {
        for (const Overflow& o : Overflows)
            if (o.Row == row && o.First == col) return &o;
        return nullptr;
    }
    bool Empty(int s, int32_t col, int32_t row) const {
        return View.BookRef.GetCellKind(s, col, row) == CellKind::Empty;
    }
    int TextMargin() const { return View.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &View) + 1; }
    // Whether the cell holds a text drawn from its left edge (numbers and
    // centred or right-aligned texts stay inside their cells).
    bool RunsRight(int s, int32_t col, int32_t row) const {
        const Workbook& b = View.BookRef;
        const CellKind k = b.GetCellKind(s, col, row);
        if (k != CellKind::Text && k != CellKind::Formula) return false;
        double v;
        if (b.GetCellNumber(s, col, row, v)) return false;
        const CellStyle st = b.GetCellStyle(s, col, row);
        if (st.Wrap || (st.Align != HAlign::General && st.Align != HAlign::Left)) return false;
        CellRange m;
        return !b.MergeAt(s, col, row, m);
    }
    void FindOverflows() {
        Overflows.clear();
        const Workbook& b = View.BookRef;
        const int s = b.ActiveSheet();
        QWidget* vp = View.viewport();
        const int32_t r0 = View.rowAt(0), c0 = View.columnAt(0);
        if (r0 < 0 || c0 < 0) return;
        int32_t r1 = View.rowAt(vp->height() - 1), c1 = View.columnAt(vp->width() - 1);
        if (r1 < 0) r1 = Model->Rows - 1;
        if (c1 < 0) c1 = Model->Cols - 1;
        const int grid = View.showGrid() ? 1 : 0, margin = TextMargin();
        for (int32_t row = r0; row <= r1; ++row) {
            if (View.isRowHidden(row)) continue;
            // A text left of the view may run into it: look left as far as
            // two views' width.
            int32_t start = c0;
            if (Empty(s, c0, row)) {
                int reach = 0;
                for (int32_t k = c0 - 1; k >= 0 && reach < 2 * vp->width(); --k) {
                    if (!Empty(s, k, row)) {
                        start = k;
                        break;
                    }
                    reach += View.columnWidth(k);
                }
            }
            for (int32_t col = start; col <= c1; ++col) {
                if (!RunsRight(s, col, row)) continue;
                const QModelIndex index = Model->index(row, col);
                const QString text = index.data(Qt::DisplayRole).toString();
                const QFont font = index.data(Qt::FontRole).value<QFont>();
                const int need = QFontMetrics(font).horizontalAdvance(text) + 2 * margin;
                int room = View.columnWidth(col) - grid;
                if (need <= room) continue;
                int32_t last = col;
                CellRange m;
                while (room < need && last + 1 < Model->Cols && Empty(s, last + 1, row) &&
                       !b.MergeAt(s, last + 1, row, m)) {
                    ++last;
                    room += View.columnWidth(last);
                }
                // Also a text that cannot run on is cut at its edge, as a
                // spreadsheet shows it, not shortened with an ellipsis.
                Overflows.push_back(Overflow{row, col, last, text, font, index.data(Qt::ForegroundRole)});
                col = last;
            }
        }
    }
    void PaintOverflows() {
        if (Overflows.empty()) return;
        QPainter p(View.viewport());
        const int margin = TextMargin();
        const int grid = View.showGrid() ? 1 : 0;
        const Workbook& b = View.BookRef;
        const int s = b.ActiveSheet();
        QItemSelectionModel* sm = View.selectionModel();
        for (const Overflow& o : Overflows) {
            const int x0 = View.columnViewportPosition(o.First);
            const int x1 = View.columnViewportPosition(o.Last) + View.columnWidth(o.Last) - grid;
            const int y = View.rowViewportPosition(o.Row), h = View.rowHeight(o.Row) - grid;
            // The grid lines inside the run are covered with the colour of
            // the cell right of each.
            for (int32_t c = o.First; c < o.Last; ++c) {
                const int x = View.columnViewportPosition(c) + View.columnWidth(c) - grid;
                QColor bg = View.palette().color(QPalette::Base);
                const QModelIndex right = Model->index(o.Row, c + 1);
                if (sm && sm->isSelected(right))
                    bg = View.palette().color(QPalette::Highlight);
                else if (const int32_t fill = b.GetCellStyle(s, c + 1, o.Row).Fill; fill >= 0)
                    bg = QColor((fill >> 16) & 0xFF, (fill >> 8) & 0xFF, fill & 0xFF);
                p.fillRect(QRect(x, y, std::max(grid, 1), h), bg);
            }
            p.save();
            p.setClipRect(QRect(x0, y, x1 - x0, h));
            p.setFont(o.Font);
            p.setPen(o.Colour.isValid() ? o.Colour.value<QColor>() : View.palette().color(QPalette::Text));
            p.drawText(QRect(x0 + margin, y, x1 - x0 - margin + 100000, h),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, o.Text);
            p.restore();
        }
    }
    // After Enter, Tab and their shifted keys.
    void Step(int rows, int cols) {
        const QModelIndex cur = View.currentIndex();
        if (!cur.isValid()) return;
        const CursorAction a = rows > 0   ? MoveDown
                               : rows < 0 ? MoveUp
                               : cols > 0 ? MoveRight
                                          : MoveLeft;
        QModelIndex next = View.moveCursor(a, Qt::NoModifier);
        if (!next.isValid()) return;
        const int32_t run = cols != 0 ? (TabRunCol >= 0 ? TabRunCol : cur.column()) : -1;
        if (rows > 0 && TabRunCol >= 0) next = View.model()->index(next.row(), TabRunCol);
        Stepping = true;
        View.selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
        Stepping = false;
        TabRunCol = run;
        View.scrollTo(next);
    }
    // The grid grows when its scroll bar reaches the end.
    void ScrolledTo(Qt::Orientation o, int value) {
        QScrollBar* bar = o == Qt::Vertical ? View.verticalScrollBar() : View.horizontalScrollBar();
        if (value < bar->maximum()) return;
        if (o == Qt::Vertical)
            Model->Grow(Model->Rows + std::max(kSpareRows, PageRows()), Model->Cols);
        else
            Model->Grow(Model->Rows, Model->Cols + kSpareCols);
    }
    int32_t PageRows() const {
        return std::max(1, View.viewport()->height() / std::max(1, View.verticalHeader()->defaultSectionSize()));
    }
};

namespace {

// No format, or "General" (after a locale tag such as "[$-1409]").
bool IsGeneralFormat(const std::string& code) {
    static const QRegularExpression tag(QStringLiteral("\\[[^\\]]*\\]"));
    const QString bare = QString::fromStdString(code).remove(tag);
    return bare.isEmpty() || bare.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
}

class DecoratingDelegate final : public QStyledItemDelegate {
public:
    WorkbookView& View;
    WorkbookView::Impl& P;
    DecoratingDelegate(WorkbookView& view, WorkbookView::Impl& p) : QStyledItemDelegate(&view), View(view), P(p) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Workbook& book = View.Book();
        double value = 0;
        if (book.GetCellNumber(book.ActiveSheet(), index.column(), index.row(), value)) {
            // A number is rounded to its cell or shown as "###", never cut.
            QStyleOptionViewItem opt = option;
            initStyleOption(&opt, index);
            const int room = opt.rect.width() - 2 * P.TextMargin();
            const QFontMetrics& fm = opt.fontMetrics;
            const auto width = [&fm](const std::string& t) { return fm.horizontalAdvance(QString::fromLatin1(t)); };
            if (fm.horizontalAdvance(opt.text) > room) {
                // In the General format (no format of its own, no date a
                // formula implies) the text is the number's shortest one.
                const std::string shown = opt.text.toStdString();
                const bool general =
                    IsGeneralFormat(book.GetCellStyle(book.ActiveSheet(), index.column(), index.row()).NumberFormat) &&
                    !shown.empty() && shown.find_first_not_of("0123456789.-+E") == std::string::npos;
                opt.text = QString::fromLatin1(general ? GeneralNumberToFit(value, shown, room, width) : "###");
            }
            opt.textElideMode = Qt::ElideNone;
            QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        } else if (P.OverflowAt(index.row(), index.column())) {
            // The view draws this text after the cells, over the edges it runs past.
            QStyleOptionViewItem opt = option;
            initStyleOption(&opt, index);
            opt.text.clear();
            QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        } else if (book.GetCellStyle(book.ActiveSheet(), index.column(), index.row()).Wrap) {
            // A wrapped text breaks between words inside its cell.
            QStyleOptionViewItem opt = option;
            initStyleOption(&opt, index);
            opt.features |= QStyleOptionViewItem::WrapText;
            opt.textElideMode = Qt::ElideNone;
            QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        } else {
            QStyledItemDelegate::paint(painter, option, index);
        }
        const Workbook& b = View.Book();
        CellStyle st = b.GetCellStyle(b.ActiveSheet(), index.column(), index.row());
        const QRect r = option.rect;
        painter->save();
        // Edges: thin 1 pixel, thick 3, double two lines.
        auto edge = [&](uint8_t style, QPoint a, QPoint z, QPoint inward) {
            if (style == esNone) return;
            painter->setPen(QPen(Qt::black, style == esThick ? 3 : 1));
            painter->drawLine(a, z);
            if (style == esDouble) painter->drawLine(a + inward * 2, z + inward * 2);
        };
        edge(st.Edges[edLeft], r.topLeft(), r.bottomLeft(), {1, 0});
        edge(st.Edges[edTop], r.topLeft(), r.topRight(), {0, 1});
        edge(st.Edges[edRight], r.topRight(), r.bottomRight(), {-1, 0});
        edge(st.Edges[edBottom], r.bottomLeft(), r.bottomRight(), {0, -1});
        if (b.HasCellComment(b.ActiveSheet(), index.column(), index.row())) {
            // A comment's mark: a small red triangle in the top right corner.
            const int k = 6;
            const QPoint corner = r.topRight();
            const QPoint mark[3] = {corner - QPoint(k - 1, 0), corner, corner + QPoint(0, k - 1)};
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0xFF, 0, 0));
            painter->drawPolygon(mark, 3);
        }
        painter->restore();
        if (View.CellPainter) {
            painter->save();
            View.CellPainter(*painter, r, index.column(), index.row());
            painter->restore();
        }
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (P.StartEmpty) {
            P.StartEmpty = false;
            if (auto* line = qobject_cast<QLineEdit*>(editor)) {
                line->clear();
                return;
            }
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    // Why the editor's text cannot be entered into its cell; empty when it can.
    std::string FaultOf(QWidget* editor) const {
        auto* line = qobject_cast<QLineEdit*>(editor);
        const QModelIndex cur = View.currentIndex();
        if (!line || !cur.isValid()) return {};
        const Workbook& b = View.Book();
        return b.EntryFault(b.ActiveSheet(), cur.column(), cur.row(), Utf8ToCp1252(line->text().toStdString()));
    }

    // Enter and Tab commit and move on, as in a spreadsheet; Shift goes back.
    // A formula that cannot be entered is refused with the reason and stays
    // in its editor to be mended (Esc gives up); the focus leaving the
    // editor, to the message or elsewhere, does not enter it either.
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::FocusOut && !FaultOf(editor).empty()) return false;
        if (editor && event->type() == QEvent::KeyPress) {
            const auto* pressed = static_cast<QKeyEvent*>(event);
            const int k = pressed->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab || k == Qt::Key_Backtab)
                if (const std::string why = FaultOf(editor); !why.empty()) {
                    View.Refuse(why);
                    editor->setFocus();
                    return true;
                }
        }
        if (editor && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool shift = key->modifiers() & Qt::ShiftModifier;
            // Ctrl+Shift+Enter: the text as an array formula over the selection.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && shift &&
                (key->modifiers() & Qt::ControlModifier)) {
                auto* line = qobject_cast<QLineEdit*>(editor);
                const QString text = line ? line->text() : QString();
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                View.EnterArrayFormula(Utf8ToCp1252(text.toStdString()));
                return true;
            }
            int rows = 0, cols = 0;
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter: rows = shift ? -1 : 1; break;
            case Qt::Key_Tab: cols = shift ? -1 : 1; break;
            case Qt::Key_Backtab: cols = -1; break;
            default: return QStyledItemDelegate::eventFilter(object, event);
            }
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            P.Step(rows, cols);
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

// A cell address as typed: "$" allowed before the letters and the digits.
bool ReadCellAddress(QStringView t, int32_t& col, int32_t& row) {
    qsizetype i = 0;
    if (i < t.size() && t[i] == u'$') ++i;
    int64_t c = 0, r = 0;
    int letters = 0, digits = 0;
    for (; i < t.size(); ++i) {
        const char16_t ch = t[i].unicode();
        const char16_t up = ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch;
        if (up < u'A' || up > u'Z') break;
        if (++letters > 3) return false;
        c = c * 26 + (up - u'A' + 1);
    }
    if (i < t.size() && t[i] == u'$') ++i;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        if (++digits > 7) return false;
        r = r * 10 + (t[i].unicode() - u'0');
    }
    if (letters == 0 || digits == 0 || i != t.size()) return false;
    if (c > kSheetColumns || r < 1 || r > kSheetRows) return false;
    col = static_cast<int32_t>(c - 1);
    row = static_cast<int32_t>(r - 1);
    return true;
}

// "[sheet!]cell[:cell]", the sheet quoted with '' for a quote when it must be.
bool ReadAddress(const QString& text, QString& sheet, bool& named, CellRange& range) {
    QString t = text.trimmed();
    named = false;
    if (t.startsWith(u'\'')) {
        QString name;
        qsizetype i = 1;
        for (;;) {
            if (i >= t.size()) return false;
            if (t[i] == u'\'') {
                if (i + 1 < t.size() && t[i + 1] == u'\'') {
                    name += u'\'';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            name += t[i++];
        }
        if (i >= t.size() || t[i] != u'!') return false;
        sheet = name;
        named = true;
        t = t.mid(i + 1);
    } else if (const qsizetype bang = t.lastIndexOf(u'!'); bang >= 0) {
        sheet = t.left(bang).trimmed();
        named = true;
        t = t.mid(bang + 1);
    }
    if (named && sheet.isEmpty()) return false;
    const qsizetype colon = t.indexOf(u':');
    const QStringView all(t);
    const QStringView a = colon < 0 ? all : all.left(colon), z = colon < 0 ? all : all.mid(colon + 1);
    int32_t c1, r1, c2, r2;
    if (!ReadCellAddress(a.trimmed(), c1, r1) || !ReadCellAddress(z.trimmed(), c2, r2)) return false;
    range = CellRange{std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2)};
    return true;
}

} // namespace

WorkbookView::WorkbookView(Workbook& book, QWidget* parent)
    : QTableView(parent), BookRef(book), P(std::make_unique<Impl>(*this)) {
    setHorizontalHeader(new DecoratedHeader(Qt::Horizontal, *this));
    setVerticalHeader(new DecoratedHeader(Qt::Vertical, *this));
    setItemDelegate(new DecoratingDelegate(*this, *P));
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
    // Cells show one line; a long text runs on over its empty neighbours.
    setWordWrap(false);
    P->Model = std::make_unique<SheetModel>(book);
    P->Model->Refused = [this](const std::string& why) { Refuse(why); };
    P->Model->BeforeReset = [this] {
        const QModelIndex cur = currentIndex();
        P->KeptCol = cur.isValid() ? cur.column() : -1;
        P->KeptRow = cur.isValid() ? cur.row() : -1;
        P->HadRange = SelectedRange(P->KeptRange);
    };
    P->Model->AfterReset = [this](bool sameSheet) {
        Reload();
        if (sameSheet && P->KeptRow >= 0) {
            if (P->HadRange) SelectRange(P->KeptRange);
            Reach(P->KeptCol, P->KeptRow);
            selectionModel()->setCurrentIndex(model()->index(P->KeptRow, P->KeptCol), QItemSelectionModel::NoUpdate);
        } else {
            SelectRange(CellRange{0, 0, 0, 0});
        }
    };
    P->Model->MergesChanged = [this] { Reload(); };
    P->Model->Grown = [this](int32_t rows, int32_t cols) { P->ApplyNewSizes(rows, cols); };
    setModel(P->Model.get());
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!P->Stepping) P->TabRunCol = -1;
    });
    auto* hold = new HeaderHold(this);
    hold->Changed = [this](bool held) {
        if (held)
            P->HeaderHeld = true;
        else
            P->HeaderReleased();
    };
    horizontalHeader()->viewport()->installEventFilter(hold);
    verticalHeader()->viewport()->installEventFilter(hold);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int index, int, int size) { P->Dragged(true, index, size); });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int index, int, int size) { P->Dragged(false, index, size); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { P->ScrolledTo(Qt::Vertical, v); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int v) { P->ScrolledTo(Qt::Horizontal, v); });
    Reload();
    SelectRange(CellRange{0, 0, 0, 0});
}

WorkbookView::~WorkbookView() {
    setModel(nullptr);
}

void WorkbookView::Reload() {
    clearSpans();
    const int s = BookRef.ActiveSheet();
    for (const CellRange& m : BookRef.Merges(s)) {
        if (m.Bottom >= P->Model->Rows || m.Right >= P->Model->Cols) Reach(m.Right, m.Bottom);
        setSpan(m.Top, m.Left, m.Bottom - m.Top + 1, m.Right - m.Left + 1);
    }
    P->ApplySizes();
    viewport()->update();
}

int32_t WorkbookView::ShownRows() const { return P->Model->Rows; }
int32_t WorkbookView::ShownColumns() const { return P->Model->Cols; }

void WorkbookView::Reach(int32_t col, int32_t row) {
    // Room beyond the cell, as beyond the used part.
    P->Model->Grow(row >= P->Model->Rows ? row + 1 + kSpareRows : 0, col >= P->Model->Cols ? col + 1 + kSpareCols : 0);
}

bool WorkbookView::SelectedRange(CellRange& range) const {
    // The selection's ranges, not its cells: a whole column is one range.
    QItemSelectionModel* sm = selectionModel();
    if (!sm) return false;
    const QItemSelection sel = sm->selection();
    if (sel.isEmpty()) {
        const QModelIndex cur = sm->currentIndex();
        if (!cur.isValid()) return false;
        range = CellRange{cur.column(), cur.row(), cur.column(), cur.row()};
        return true;
    }
    range = CellRange{INT32_MAX, INT32_MAX, -1, -1};
    for (const QItemSelectionRange& r : sel) {
        range.Left = std::min<int32_t>(range.Left, r.left());
        range.Top = std::min<int32_t>(range.Top, r.top());
        range.Right = std::max<int32_t>(range.Right, r.right());
        range.Bottom = std::max<int32_t>(range.Bottom, r.bottom());
    }
    return true;
}

void WorkbookView::SelectRange(const CellRange& range) {
    QItemSelectionModel* sm = selectionModel();
    if (!sm || range.Left < 0 || range.Top < 0) return;
    const int32_t right = std::min(range.Right, kSheetColumns - 1), bottom = std::min(range.Bottom, kSheetRows - 1);
    if (right < range.Left || bottom < range.Top) return;
    Reach(right, bottom);
    const QModelIndex tl = model()->index(range.Top, range.Left), br = model()->index(bottom, right);
    sm->setCurrentIndex(tl, QItemSelectionModel::NoUpdate);
    sm->select(QItemSelection(tl, br), QItemSelectionModel::ClearAndSelect);
    scrollTo(tl);
}

bool WorkbookView::GoTo(const QString& address) {
    QString sheetName;
    bool named = false;
    CellRange range;
    int sheet = BookRef.ActiveSheet();
    // A valid name is never a cell: the book's names first.
    int target = -1;
    if (BookRef.NameRange(sheet, Utf8ToCp1252(address.trimmed().toStdString()), target, range)) {
        CommitEdit();
        if (target != BookRef.ActiveSheet()) BookRef.SetActiveSheet(target);
        SelectRange(range);
        return true;
    }
    if (!ReadAddress(address, sheetName, named, range)) return false;
    if (named) {
        // Names compare as a spreadsheet compares them: in any case, and a
        // letter typed composed or decomposed alike.
        const QString want = sheetName.normalized(QString::NormalizationForm_C);
        sheet = -1;
        for (int s = 0; s < BookRef.SheetCount() && sheet < 0; ++s)
            if (ToQt(BookRef.SheetName(s)).normalized(QString::NormalizationForm_C).compare(want, Qt::CaseInsensitive) ==
                0)
                sheet = s;
        if (sheet < 0) return false;
    }
    CommitEdit();
    if (sheet != BookRef.ActiveSheet()) BookRef.SetActiveSheet(sheet);
    SelectRange(range);
    return true;
}

QString WorkbookView::SelectionAddress() const {
    CellRange r;
    if (!SelectedRange(r)) r = CellRange{};
    std::string text = CellName(r.Left, r.Top);
    if (r.Right != r.Left || r.Bottom != r.Top) text += ":" + CellName(r.Right, r.Bottom);
    return ToQt(text);
}

void WorkbookView::ClearSelectedCells() {
    QItemSelectionModel* sm = selectionModel();
    if (!sm) return;
    QItemSelection sel = sm->selection();
    const QModelIndex cur = sm->currentIndex();
    if (sel.isEmpty() && cur.isValid()) sel.select(cur, cur);
    if (sel.isEmpty()) return;
    const int s = BookRef.ActiveSheet();
    for (const QItemSelectionRange& r : sel)
        if (const std::string why = BookRef.ArrayRefusal(s, CellRange{r.left(), r.top(), r.right(), r.bottom()});
            !why.empty()) {
            Refuse(why);
            return;
        }
    BookRef.BeginUpdate();
    try {
        for (const QItemSelectionRange& r : sel) BookRef.ClearCells(s, CellRange{r.left(), r.top(), r.right(), r.bottom()});
    } catch (...) {
        BookRef.EndUpdate();
        throw;
    }
    BookRef.EndUpdate();
}

bool WorkbookView::EnterArrayFormula(const std::string& text) {
    const QModelIndex cur = currentIndex();
    if (!cur.isValid()) return false;
    CellRange r;
    if (!SelectedRange(r) || !r.Contains(cur.column(), cur.row())) r = CellRange{cur.column(), cur.row(), cur.column(), cur.row()};
    const int s = BookRef.ActiveSheet();
    // From a cell of an array (and nothing past it selected), the array
    // is entered again whole.
    if (CellRange a; BookRef.ArrayAt(s, cur.column(), cur.row(), a) && r.Left >= a.Left && r.Right <= a.Right &&
                     r.Top >= a.Top && r.Bottom <= a.Bottom)
        r = a;
    std::string why = BookRef.EntryFault(s, cur.column(), cur.row(), text);
    if (!why.empty()) {
    } else if (text.size() > 1 && text[0] == '=') {
        if (BookRef.EnterArrayFormula(s, r, text, &why)) return true;
    } else {
        // Not a formula: entered into the current cell as Enter enters it.
        why = BookRef.ArrayRefusal(s, CellRange{cur.column(), cur.row(), cur.column(), cur.row()});
        if (why.empty()) {
            BookRef.EnterCellText(s, cur.column(), cur.row(), text);
            return true;
        }
    }
    Refuse(why);
    return false;
}

void WorkbookView::Refuse(const std::string& why) {
    if (Refused)
        Refused(why);
    else
        QMessageBox::information(this, QString(), ToQt(why));
}

void WorkbookView::CommitEdit() {
    if (state() != EditingState) return;
    // The editor is the focused widget inside the cells.
    QWidget* focus = QApplication::focusWidget();
    if (focus && viewport()->isAncestorOf(focus)) {
        commitData(focus);
        closeEditor(focus, QAbstractItemDelegate::NoHint);
    }
}

QModelIndex WorkbookView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex cur = currentIndex();
    const int32_t row = cur.isValid() ? cur.row() : 0, col = cur.isValid() ? cur.column() : 0;
    const int s = BookRef.ActiveSheet();
    switch (action) {
    case MovePageDown: Reach(col, row + 2 * P->PageRows()); break;
    // Tab goes right and Shift+Tab left, without wrapping to another row.
    case MoveNext:
        Reach(col + 1, row);
        action = MoveRight;
        break;
    case MovePrevious: action = MoveLeft; break;
    // Ctrl with an arrow key: the edge of the data block.
    case MoveUp:
    case MoveDown:
    case MoveLeft:
    case MoveRight: {
        if (!(modifiers & Qt::ControlModifier)) {
            if (action == MoveDown) Reach(col, row + 1);
            if (action == MoveRight) Reach(col + 1, row);
            break;
        }
        int32_t c = col, r = row;
        BookRef.DataEdge(s, c, r, action == MoveLeft ? -1 : action == MoveRight ? 1 : 0,
                         action == MoveUp ? -1 : action == MoveDown ? 1 : 0);
        Reach(c, r);
        return model()->index(r, c);
    }
    // End goes to the sheet's last used column, Ctrl+End to its last used cell.
    case MoveEnd: {
        const int32_t lastCol = std::max(0, BookRef.LastColumn(s));
        const int32_t lastRow = modifiers & Qt::ControlModifier ? std::max(0, BookRef.LastRow(s)) : row;
        Reach(lastCol, lastRow);
        return model()->index(lastRow, lastCol);
    }
    default: break;
    }
    return QTableView::moveCursor(action, modifiers);
}

void WorkbookView::keyPressEvent(QKeyEvent* event) {
    if (state() != EditingState && currentIndex().isValid()) {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        // Redo as a spreadsheet takes it (a window's Edit menu may take the
        // keys first).
        if ((mods == Qt::ControlModifier && event->key() == Qt::Key_Y) ||
            (mods == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_Z)) {
            BookRef.Redo();
            event->accept();
            return;
        }
        // Ctrl+Shift with a moving key: the selection stretches from its
        // fixed corner to where Ctrl with the key goes.
        if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
            CursorAction action = MoveUp;
            bool moving = true;
            switch (event->key()) {
            case Qt::Key_Up: action = MoveUp; break;
            case Qt::Key_Down: action = MoveDown; break;
            case Qt::Key_Left: action = MoveLeft; break;
            case Qt::Key_Right: action = MoveRight; break;
            case Qt::Key_Home: action = MoveHome; break;
            case Qt::Key_End: action = MoveEnd; break;
            default: moving = false;
            }
            if (moving) {
                const QModelIndex cur = currentIndex();
                CellRange sel;
                if (!SelectedRange(sel) || !sel.Contains(cur.column(), cur.row()))
                    sel = CellRange{cur.column(), cur.row(), cur.column(), cur.row()};
                const int32_t fixedCol = cur.column() == sel.Left ? sel.Right : sel.Left;
                const int32_t fixedRow = cur.row() == sel.Top ? sel.Bottom : sel.Top;
                const QModelIndex to = moveCursor(action, Qt::ControlModifier);
                if (to.isValid()) {
                    const QModelIndex a = model()->index(std::min(fixedRow, to.row()), std::min(fixedCol, to.column()));
                    const QModelIndex z = model()->index(std::max(fixedRow, to.row()), std::max(fixedCol, to.column()));
                    selectionModel()->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
                    selectionModel()->select(QItemSelection(a, z), QItemSelectionModel::ClearAndSelect);
                    scrollTo(to);
                }
                event->accept();
                return;
            }
        }
        // Ctrl+D fills the selection down, Ctrl+R right, as spreadsheets do.
        if (mods == Qt::ControlModifier && (event->key() == Qt::Key_D || event->key() == Qt::Key_R)) {
            const QModelIndex cur = currentIndex();
            CellRange sel;
            if (!SelectedRange(sel) || !sel.Contains(cur.column(), cur.row()))
                sel = CellRange{cur.column(), cur.row(), cur.column(), cur.row()};
            std::string why;
            if (!BookRef.FillCells(BookRef.ActiveSheet(), sel, event->key() == Qt::Key_D, &why) && !why.empty())
                Refuse(why);
            event->accept();
            return;
        }
        // Ctrl+; enters today's date as if typed.
        if (mods == Qt::ControlModifier && event->key() == Qt::Key_Semicolon) {
            const QModelIndex cur = currentIndex();
            if (const std::string why =
                    BookRef.ArrayRefusal(BookRef.ActiveSheet(), CellRange{cur.column(), cur.row(), cur.column(), cur.row()});
                !why.empty()) {
                Refuse(why);
                event->accept();
                return;
            }
            BookRef.EnterCellText(BookRef.ActiveSheet(), cur.column(), cur.row(),
                                  QDate::currentDate().toString(QStringLiteral("d/M/yyyy")).toStdString());
            event->accept();
            return;
        }
        const bool shift = mods == Qt::ShiftModifier;
        if (mods == Qt::NoModifier || shift) {
            switch (event->key()) {
            case Qt::Key_Delete:
                if (shift) break;
                ClearSelectedCells();
                event->accept();
                return;
            case Qt::Key_Backspace:
                if (shift) break;
                P->StartEmpty = true;
                edit(currentIndex());
                P->StartEmpty = false;
                event->accept();
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                P->Step(shift ? -1 : 1, 0);
                event->accept();
                return;
            case Qt::Key_Tab:
                P->Step(0, shift ? -1 : 1);
                event->accept();
                return;
            case Qt::Key_Backtab:
                P->Step(0, -1);
                event->accept();
                return;
            default: break;
            }
        }
    }
    QTableView::keyPressEvent(event);
}

bool WorkbookView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!QTableView::edit(index, trigger, event)) return false;
    // F2 edits the text as it is: the cursor after it, nothing selected, so
    // that what is typed is added.
    if (trigger == EditKeyPressed && state() == EditingState) {
        auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (line && viewport()->isAncestorOf(line)) {
            line->deselect();
            line->end(false);
        }
    }
    return true;
}

QItemSelectionModel::SelectionFlags WorkbookView::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
    // Ctrl with a moving key (Ctrl+Home, Ctrl+End, Ctrl+arrow) takes the
    // selection along, as in a spreadsheet; Qt's views would leave it behind.
    if (event && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        if ((mods & Qt::ControlModifier) && !(mods & Qt::ShiftModifier) && key->key() != Qt::Key_Space)
            return QItemSelectionModel::ClearAndSelect;
    }
    return QTableView::selectionCommand(index, event);
}

void WorkbookView::updateGeometries() {
    QTableView::updateGeometries();
    P->PlacePanes();
}

bool WorkbookView::FrozenPane(int index, QRect& geometry, int& firstRow, int& firstCol) const {
    if (index < 0 || index >= int(P->Panes.size())) return false;
    const QTableView* p = P->Panes[size_t(index)].get();
    geometry = p->geometry();
    firstRow = p->rowAt(0);
    firstCol = p->columnAt(0);
    return true;
}

void WorkbookView::paintEvent(QPaintEvent* event) {
    P->FindOverflows();
    QTableView::paintEvent(event);
    P->PaintOverflows();
}

} // namespace platform::sheet
