#include "platform/sheet/WorkbookView.h"

#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace platform::sheet {

namespace {

QString ToQt(const std::string& cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }

// Rows and columns beyond the last used ones, so that there is room to type.
constexpr int kSpareRows = 50;
constexpr int kSpareCols = 10;

class SheetModel final : public QAbstractTableModel, public WorkbookListener {
public:
    Workbook& Book;
    std::function<void()> AfterReset;
    int Rows = 0, Cols = 0;

    explicit SheetModel(Workbook& book) : Book(book) {
        Measure();
        Book.AddListener(this);
    }
    ~SheetModel() override { Book.RemoveListener(this); }

    void Measure() {
        int s = Book.ActiveSheet();
        Rows = std::max(100, Book.LastRow(s) + 1 + kSpareRows);
        Cols = std::max(26, Book.LastColumn(s) + 1 + kSpareCols);
    }
    void Reset() {
        beginResetModel();
        Measure();
        endResetModel();
        if (AfterReset) AfterReset();
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Rows; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Cols; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const int s = Book.ActiveSheet(), c = index.column(), r = index.row();
        switch (role) {
        case Qt::DisplayRole: return ToQt(Book.GetCellText(s, c, r));
        case Qt::EditRole: return ToQt(Book.GetCellInput(s, c, r));
        case Qt::FontRole: {
            CellStyle st = Book.GetCellStyle(s, c, r);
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
            if (st.Align == HAlign::Center)
                h = Qt::AlignHCenter;
            else if (st.Align == HAlign::Right || (st.Align == HAlign::General && Book.GetCellNumber(s, c, r, v)))
                h = Qt::AlignRight;
            return QVariant::fromValue(h | Qt::AlignVCenter);
        }
        case Qt::BackgroundRole: {
            CellStyle st = Book.GetCellStyle(s, c, r);
            if (st.Fill < 0) return {};
            return QColor((st.Fill >> 16) & 0xFF, (st.Fill >> 8) & 0xFF, st.Fill & 0xFF);
        }
        default: return {};
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::EditRole) return false;
        Book.SetCellText(Book.ActiveSheet(), index.column(), index.row(), Utf8ToCp1252(value.toString().toStdString()));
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
        case WorkbookChange::FormatChanged:
            if (c.Sheet != Book.ActiveSheet()) return;
            if (c.Range.Bottom >= Rows || c.Range.Right >= Cols) {
                Reset();  // the sheet grew
                return;
            }
            emit dataChanged(index(c.Range.Top, c.Range.Left), index(c.Range.Bottom, c.Range.Right));
            // Merges are format changes too.
            if (c.What == WorkbookChange::FormatChanged && AfterReset) AfterReset();
            return;
        default:
            if (c.What != WorkbookChange::SheetsChanged || c.Sheet == Book.ActiveSheet()) Reset();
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

class DecoratingDelegate final : public QStyledItemDelegate {
public:
    WorkbookView& View;
    explicit DecoratingDelegate(WorkbookView& view) : QStyledItemDelegate(&view), View(view) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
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
        painter->restore();
        if (View.CellPainter) {
            painter->save();
            View.CellPainter(*painter, r, index.column(), index.row());
            painter->restore();
        }
    }
};

} // namespace

struct WorkbookView::Impl {
    std::unique_ptr<SheetModel> Model;
};

WorkbookView::WorkbookView(Workbook& book, QWidget* parent) : QTableView(parent), BookRef(book), P(std::make_unique<Impl>()) {
    setHorizontalHeader(new DecoratedHeader(Qt::Horizontal, *this));
    setVerticalHeader(new DecoratedHeader(Qt::Vertical, *this));
    setItemDelegate(new DecoratingDelegate(*this));
    P->Model = std::make_unique<SheetModel>(book);
    P->Model->AfterReset = [this] { Reload(); };
    setModel(P->Model.get());
    Reload();
}

WorkbookView::~WorkbookView() {
    setModel(nullptr);
}

void WorkbookView::Reload() {
    clearSpans();
    const int s = BookRef.ActiveSheet();
    for (const CellRange& m : BookRef.Merges(s))
        if (m.Bottom < P->Model->Rows && m.Right < P->Model->Cols)
            setSpan(m.Top, m.Left, m.Bottom - m.Top + 1, m.Right - m.Left + 1);
    viewport()->update();
}

} // namespace platform::sheet
