/*
 * Joins a workbook and its grid view to the data links: one configuration per sheet, kept in step
 * as sheets come and go. Workbook changes arrive in WorkbookChanged and go on as events to the
 * listener, which acts on the active sheet, or as invalidations to the shared cache. Mouse events
 * are caught by event filters on the headers, corner and cells, where they open menus, link
 * columns, ignore rows or toggle values. The painters refresh the cache first and then draw
 * buttons, tick boxes and failures, using the same rectangles as the hit tests. Sheet columns
 * count from zero, configuration columns from one.
 */
#include "extensions/datalink/window/B8DataLinkSpreadsheet.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/EventErrors.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/datalink/B8DataLinkCache.h"
#include "extensions/datalink/B8DataLinkFile.h"
#include "extensions/datalink/B8DataLinkSheetCfg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QCAppControl.h"
#include "foundation/base/QValueText.h"
#include "foundation/objects/QObserver.h"
#include "platform/core/CodePage.h"
#include "platform/sheet/WorkbookView.h"

using platform::sheet::CellRange;
using platform::sheet::Workbook;
using platform::sheet::WorkbookChange;

QRect DataLinkButtonRect(const QRect& r) {
    // Right and bottom exclusive, as the header cell's own rectangle.
    const int right = r.left() + r.width();
    // QRect's two-point form includes its last pixel, hence the extra -1. For a header from 0 to
    // 100 the button covers x 73 to 98, 26 wide and 17 high, leaving one pixel free at the right.
    return QRect(QPoint(right - 27, r.top()), QPoint(right - 1 - 1, r.top() + 17 - 1));
}

using platform::Cp1252ToUtf8;
using platform::Utf8ToCp1252;

namespace {

// Halves round to even, as the platform's Round does.
int CentreY(const QRect& r) { return static_cast<int>(std::nearbyint(r.top() + r.height() / 2.0)); }

// Subscribing and unsubscribing must use the same key: the handler given on removal has an empty
// function, so the key is what it shares with the original.
constexpr const char* kObserverKey = "book modified";

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
QColor FromTColor(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Draws a raised edge on the rectangle's own outermost pixels. Grey comes second and so takes the
// two corners that both colours touch.
void Bevel(QPainter& p, const QRect& r) {
    p.setPen(Qt::white);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QColor(128, 128, 128));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// Leaves pen and brush black, so callers set their own pen again before drawing on.
void DownTriangle(QPainter& p, int left, int right, int top, int bottom) {
    const QPoint pts[3] = {{left, top}, {right, top}, {(left + right) / 2, bottom}};
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawPolygon(pts, 3);
}

QColor ButtonFace() { return QColor(0xF0, 0xF0, 0xF0); }

} // namespace

// A 13 by 13 box near the left edge. A row at 0 of height 20 has its centre at 10, so the box
// covers y 2 to 14 and x 2 to 14. Painting and clicking both use it, which keeps the drawn box and
// the sensitive area the same.
QRect DataLinkIgnoreBoxRect(const QRect& r) {
    const int c = CentreY(r);
    return QRect(QPoint(r.left() + 2, c - 8), QPoint(r.left() + 15 - 1, c + 5 - 1));
}

// The counterpart at the right edge, also 13 by 13: in a header 100 wide it covers x 85 to 97.
QRect DataLinkLocateButtonRect(const QRect& r) {
    const int c = CentreY(r);
    const int right = r.left() + r.width();
    return QRect(QPoint(right - 15, c - 8), QPoint(right - 2 - 1, c + 5 - 1));
}

// One sheet as its configuration sees it.
struct TBNLinkSpreadSheetBook::TSheetLink : TBNLinkSheet {
    TBNLinkSpreadSheetBook& Owner;
    // Position in the workbook, not an identity: SyncSheets renumbers it when sheets before it are
    // removed.
    int Index = 0;
    std::unique_ptr<TBNDataLinkSheetCfg> Cfg;

    TSheetLink(TBNLinkSpreadSheetBook& owner, int index) : Owner(owner), Index(index) {
        Cfg = NewItem<TBNDataLinkSheetCfg>(nullptr, -1, "LinkCfg");
        Cfg->SetSheet(this);
        // The handler captures the workbook rather than this link. The book's destructor clears
        // the links while the workbook still exists, so the pointer stays valid for the
        // subscription's lifetime.
        Workbook* book = owner.BookData.get();
        // A change of the sheet's configuration counts as a change of the workbook, so altered
        // links mark the book as modified.
        TQObserverManager::Instance()->Subscribe(
            &Owner, Cfg.get(),
            TQObserverHandler([book](TQObservedItem*, TQObservedItem*, TQCChangeFlags) { book->SetModified(true); },
                              kObserverKey),
            2047, true);
    }
    ~TSheetLink() override {
        // Unsubscribes while the configuration still exists, as it is the observed item. The
        // manager is only looked up and may be gone by then.
        if (TQObserverManager* m = TQObserverManager::AccessInstance(0))
            m->Unsubscribe(&Owner, Cfg.get(), TQObserverHandler({}, kObserverKey));
        // Released here, while this link is still whole, because the configuration holds a pointer
        // to it as its sheet.
        Cfg.reset();
    }
    bool Active() const { return Owner.BookData->ActiveSheet() == Index; }
    std::string GetCellText(int32_t column, int32_t row) override {
        return Owner.BookData->GetCellTextOwnFormat(Index, column, row);
    }
    void SetCellText(int32_t column, int32_t row, const std::string& text) override {
        Owner.BookData->SetCellText(Index, column, row, text);
    }
    int32_t GetLastRow() override { return Owner.BookData->LastRow(Index); }
    int32_t GetLastColumn() override { return Owner.BookData->LastColumn(Index); }
    // The view has one selection and it belongs to the active sheet. Other sheets report -1, so
    // their configurations do not take it for theirs.
    int32_t GetSelectionTopRow() override { return Active() ? Owner.Selection().Top : -1; }
    TRect GetSelection() override { return Active() ? Owner.Selection() : TRect{-1, -1, -1, -1}; }
    void SelectRow(int32_t row) override {
        // Ignored for a sheet that is not shown. The max keeps the range at least one column wide
        // when the last column is reported below 0.
        if (Active() && row >= 0) Owner.Select(TRect{0, row, std::max(0, GetLastColumn()), row});
    }
    void BeginUpdate() override { Owner.BookData->BeginUpdate(); }
    void EndUpdate() override { Owner.BookData->EndUpdate(); }
};

TBNLinkSpreadSheetBook::TBNLinkSpreadSheetBook(QWidget* parent)
    : QObject(parent), BookData(std::make_unique<Workbook>()) {
    ViewWidget = new platform::sheet::WorkbookView(*BookData, parent);
    ViewWidget->verticalHeader()->setFixedWidth(100);
    ViewWidget->HeaderPainter = [this](QPainter& p, const QRect& r, bool h, int i) { PaintHeader(p, r, h, i); };
    ViewWidget->CellPainter = [this](QPainter& p, const QRect& r, int c, int row) { PaintCell(p, r, c, row); };
    // Mouse events of a scroll area go to its viewport, so the filters sit there and not on the
    // headers or the view itself.
    ViewWidget->horizontalHeader()->viewport()->installEventFilter(this);
    ViewWidget->verticalHeader()->viewport()->installEventFilter(this);
    ViewWidget->viewport()->installEventFilter(this);
    // The corner button has no accessor, so it is found as a child by its type; it may be missing,
    // and later uses test for that.
    Corner = ViewWidget->findChild<QAbstractButton*>();
    if (Corner) Corner->installEventFilter(this);
    // The listener gets functions instead of values, so each event is judged by the sheet, loading
    // state and configuration at that moment.
    Listener.ActiveSheet = [this] { return BookData->ActiveSheet(); };
    Listener.IsLoading = [this] { return BookData->IsLoading(); };
    Listener.ActiveConfig = [this]() -> TBNAbsDataLinkCfg* { return GetActiveLinkCfg(); };
    BookData->AddListener(this);
    // Sheets the workbook already has get their links now, since no change will be announced for
    // them.
    SyncSheets(true);
    // Whatever the set-up did to the flag, a new book starts unmodified.
    BookData->SetModified(false);
}

TBNLinkSpreadSheetBook::~TBNLinkSpreadSheetBook() {
    // First stop the workbook's announcements, then take the painters and filters off the view, as
    // they call into this object. The links go last but before the workbook, which they still
    // refer to.
    BookData->RemoveListener(this);
    if (ViewWidget) {
        ViewWidget->HeaderPainter = nullptr;
        ViewWidget->CellPainter = nullptr;
        ViewWidget->horizontalHeader()->viewport()->removeEventFilter(this);
        ViewWidget->verticalHeader()->viewport()->removeEventFilter(this);
        ViewWidget->viewport()->removeEventFilter(this);
        if (Corner) Corner->removeEventFilter(this);
        delete ViewWidget; // the view holds the book by reference
    }
    Links.clear();
}

// The active cache is shared and not owned by this book; it can be null, so callers test it.
TBNDataLinkTableCache* TBNLinkSpreadSheetBook::Cache() const { return ActiveDataLinkCache(); }

// Brings the number of links in line with the sheets. With fresh set all configurations are
// dropped first; otherwise links are only removed from or added at the end, so a deletion in the
// middle has to be handled before calling this.
void TBNLinkSpreadSheetBook::SyncSheets(bool fresh) {
    if (fresh) Links.clear();
    const int count = BookData->SheetCount();
    while (static_cast<int>(Links.size()) > count) Links.pop_back();
    while (static_cast<int>(Links.size()) < count)
        Links.push_back(std::make_unique<TSheetLink>(*this, static_cast<int>(Links.size())));
    // After link 1 of three was erased, the links left carry 0 and 2; here they become 0 and 1,
    // matching the workbook's sheets again.
    for (std::size_t i = 0; i < Links.size(); ++i) Links[i]->Index = static_cast<int>(i);
}

// Returns null for an index without a link, so an active sheet of -1 simply means no
// configuration.
TBNDataLinkSheetCfg* TBNLinkSpreadSheetBook::SheetCfg(int sheet) {
    if (sheet < 0 || sheet >= static_cast<int>(Links.size())) return nullptr;
    return Links[static_cast<std::size_t>(sheet)]->Cfg.get();
}

TBNDataLinkSheetCfg* TBNLinkSpreadSheetBook::GetActiveLinkCfg() { return SheetCfg(BookData->ActiveSheet()); }

// In sheet order. The pointers belong to Links and end with the next removal of their sheet or
// replacement of the book.
std::vector<TBNDataLinkSheetCfg*> TBNLinkSpreadSheetBook::Cfgs() {
    std::vector<TBNDataLinkSheetCfg*> all;
    for (auto& l : Links) all.push_back(l->Cfg.get());
    return all;
}

bool TBNLinkSpreadSheetBook::SaveLinkFile(const std::string& fileName) {
    std::string error;
    // The leading :: picks the free function; without it the member of the same name would hide
    // it.
    return ::SaveLinkFile(fileName, Cfgs(), error);
}

// Reads into the configurations that exist now, so the workbook's sheets have to be loaded before
// the link file.
bool TBNLinkSpreadSheetBook::LoadLinkFile(const std::string& fileName) { return ::LoadLinkFile(fileName, Cfgs()); }

void TBNLinkSpreadSheetBook::WorkbookChanged(const WorkbookChange& c) {
    const CellRange& g = c.Range;
    const TRect cells{g.Left, g.Top, g.Right, g.Bottom};
    const bool active = c.Sheet == BookData->ActiveSheet();
    switch (c.What) {
    case WorkbookChange::CellsChanged: {
        // Column and row name only the top left cell; the whole changed range follows in Cells, so
        // a pasted block is one event.
        TDataLinkSheetEvent e = TDataLinkSheetEvent::CellChanged(c.Sheet, g.Left, g.Top);
        e.Cells = cells;
        Listener.Handle(e);
        return;
    }
    // Formats alter no cell text, so there is nothing to pass on.
    case WorkbookChange::FormatChanged: return;
    case WorkbookChange::RowsInserted:
    case WorkbookChange::RowsDeleted:
        if (active)
            Listener.Handle(TDataLinkSheetEvent::InsertedDeleted(cells, dlsmWholeRows,
                                                                 c.What == WorkbookChange::RowsInserted));
        return;
    case WorkbookChange::ColumnsInserted:
    case WorkbookChange::ColumnsDeleted: {
        const bool inserted = c.What == WorkbookChange::ColumnsInserted;
        if (active) {
            Listener.Handle(TDataLinkSheetEvent::InsertedDeleted(cells, dlsmWholeColumns, inserted));
        } else if (TBNDataLinkSheetCfg* cfg = SheetCfg(c.Sheet)) {
            // Another sheet's assignments move too; its cache is made anew
            // when it becomes active.
            const int32_t n = g.Right - g.Left + 1;
            // Inserting columns 2 to 4 gives n = 3: assignments from column 2 on move right by 3.
            // Deleting the same columns passes -3.
            cfg->ShiftSheetColumns(g.Left, inserted ? n : -n);
        }
        return;
    }
    case WorkbookChange::SheetSwitched: Listener.Handle(TDataLinkSheetEvent::SheetSwitched()); return;
    case WorkbookChange::SheetsChanged: {
        // A removal is recognised by exactly one sheet fewer and a valid index. Deleting sheet 1
        // of three erases link 1, so the third sheet keeps its own configuration; SyncSheets alone
        // would have dropped the last link instead.
        const int count = BookData->SheetCount();
        // A deleted sheet takes its configuration with it.
        if (count < static_cast<int>(Links.size()) && c.Sheet >= 0 && c.Sheet < static_cast<int>(Links.size()) &&
            count == static_cast<int>(Links.size()) - 1)
            Links.erase(Links.begin() + c.Sheet);
        SyncSheets(false);
        // Sheet numbers may have moved, so everything cached is given up, not a single range.
        InvalidateDataLinkCache(citFull, kDataLinkNullRect);
        return;
    }
    case WorkbookChange::BookReplaced:
        // New sheets start unlinked until a link file gives them theirs.
        SyncSheets(true);
        InvalidateDataLinkCache(citFull, kDataLinkNullRect);
        return;
    }
}

// ---- selection and geometry -----------------------------------------------------------------

TRect TBNLinkSpreadSheetBook::Selection() const {
    CellRange r;
    // No selection is reported as -1 on all sides, the same answer an inactive sheet gives.
    if (!ViewWidget->SelectedRange(r)) return TRect{-1, -1, -1, -1};
    return TRect{r.Left, r.Top, r.Right, r.Bottom};
}

void TBNLinkSpreadSheetBook::Select(const TRect& cells) {
    // The grid grows to show the cells, up to the sheet's end.
    ViewWidget->SelectRange(CellRange{cells.Left, cells.Top, cells.Right, cells.Bottom});
}

// Viewport coordinates, scrolling included, so the result can be compared directly with a mouse
// position in the header.
QRect TBNLinkSpreadSheetBook::ColumnHeaderRect(int32_t column) const {
    QHeaderView* h = ViewWidget->horizontalHeader();
    return QRect(h->sectionViewportPosition(column), 0, h->sectionSize(column), h->height());
}

QRect TBNLinkSpreadSheetBook::RowHeaderRect(int32_t row) const {
    QHeaderView* h = ViewWidget->verticalHeader();
    return QRect(0, h->sectionViewportPosition(row), h->width(), h->sectionSize(row));
}

QRect TBNLinkSpreadSheetBook::GetCellRect(int32_t column, int32_t row) const {
    QAbstractItemModel* m = ViewWidget->model();
    // Without sheets there is no cell to ask the view about, and an empty rectangle is returned.
    if (!m || BookData->SheetCount() == 0) return QRect();
    return ViewWidget->visualRect(m->index(row, column));
}

// ---- menus and clicks -----------------------------------------------------------------------

QAction* TBNLinkSpreadSheetBook::Run(QMenu& menu, const QPoint& globalPos) {
    // A set RunMenu replaces the blocking popup. The callers ignore the returned action, because
    // the work is done by the handlers connected to triggered; a replacement has to trigger its
    // choice for anything to happen.
    if (RunMenu) return RunMenu(menu, globalPos);
    return menu.exec(globalPos);
}

// Built once and kept; only the check marks are renewed on each call.
QMenu* TBNLinkSpreadSheetBook::LinkTypeMenu() {
    if (!TypeMenu) {
        TypeMenu = std::make_unique<QMenu>();
        for (int type : {0, 1}) {
            QAction* a = TypeMenu->addAction(QString::fromStdString(Cp1252ToUtf8(LinkTypeName(type))));
            a->setData(type);
            a->setCheckable(true);
            QObject::connect(a, &QAction::triggered, this, [this, type] {
                platform::RunReportingErrors([&] {
                    // Looked up when the action is triggered, since the menu outlives a change of
                    // sheet and a stored pointer could belong to another or a deleted one.
                    if (TBNDataLinkSheetCfg* cfg = GetActiveLinkCfg()) cfg->SelectLinkType(type);
                });
                // Runs after a reported error too, as the change may have been made in part. The
                // link type decides what headers and cells show, so all three are repainted.
                ViewWidget->viewport()->update();
                ViewWidget->horizontalHeader()->viewport()->update();
                ViewWidget->verticalHeader()->viewport()->update();
            });
        }
        TypeMenu->addSeparator();
        QAction* o = TypeMenu->addAction("Options...");
        QObject::connect(o, &QAction::triggered, this, [this] {
            if (OnOptions) platform::RunReportingErrors(OnOptions);
        });
    }
    TBNDataLinkSheetCfg* cfg = GetActiveLinkCfg();
    // The separator and Options are not checkable and are passed over. setChecked does not emit
    // triggered, so marking the current type does not select it again.
    for (QAction* a : TypeMenu->actions())
        if (a->isCheckable()) a->setChecked(cfg && a->data().toInt() == cfg->GetLinkType());
    return TypeMenu.get();
}

// Made anew on each call because its entries depend on the link type and the assignments. k is the
// sheet column from zero, c below the configuration's column from one. The returned menu is
// destroyed by the next call.
QMenu* TBNLinkSpreadSheetBook::BuildColumnMenu(int32_t k) {
    ColumnMenu = std::make_unique<QMenu>();
    TBNDataLinkSheetCfg* cfg = GetActiveLinkCfg();
    if (!cfg) return ColumnMenu.get();
    const int n = cfg->GetColumnCount();
    bool assigned = false;
    // None is offered only if something is linked to this sheet column.
    for (int c = 1; c <= n; ++c) assigned = assigned || cfg->GetColumnSheetIndex(c) == k;
    if (assigned) {
        QAction* none = ColumnMenu->addAction("None");
        none->setData(-1);
        QObject::connect(none, &QAction::triggered, this, [this, k] {
            TBNDataLinkSheetCfg* cfg = GetActiveLinkCfg();
            if (!cfg) return;
            platform::RunReportingErrors([&] {
                // Unlinking is grouped into one update, as several columns may point to k.
                cfg->BeginUpdate();
                try {
                    for (int c = 1; c <= cfg->GetColumnCount(); ++c)
                        if (cfg->GetColumnSheetIndex(c) == k) cfg->SetColumnSheetIndex(c, -1);
                } catch (...) {
                    // BeginUpdate needs its EndUpdate on the failing path as well, or the
                    // configuration would stay locked in the update; the error then goes on to be
                    // reported.
                    cfg->EndUpdate(true);
                    throw;
                }
                cfg->EndUpdate(true);
            });
            ViewWidget->horizontalHeader()->viewport()->update();
            ViewWidget->viewport()->update();
        });
        ColumnMenu->addSeparator();
    }
    for (int c = 1; c <= n; ++c) {
        QAction* a = ColumnMenu->addAction(QString::fromStdString(Cp1252ToUtf8(cfg->GetColumnName(c))));
        a->setData(c);
        a->setCheckable(true);
        a->setChecked(cfg->GetColumnSheetIndex(c) == k);
        const int role = cfg->GetColumnRole(c);
        // Roles without a picture, or a book without role images, just leave the entry without an
        // icon.
        if (RoleImages && role >= 0 && role < static_cast<int>(RoleImages->size()))
            a->setIcon(QIcon(QPixmap::fromImage((*RoleImages)[static_cast<std::size_t>(role)])));
        // c and k are captured by value because the handler runs after this function has returned;
        // the configuration is fetched again for the active sheet.
        QObject::connect(a, &QAction::triggered, this, [this, c, k] {
            TBNDataLinkSheetCfg* cfg = GetActiveLinkCfg();
            if (!cfg) return;
            // Choosing the assigned column again unlinks it.
            platform::RunReportingErrors([&] { cfg->SetColumnSheetIndex(c, cfg->GetColumnSheetIndex(c) == k ? -1 : k); });
            ViewWidget->horizontalHeader()->viewport()->update();
            ViewWidget->viewport()->update();
        });
    }
    ColumnMenu->addSeparator();
    QAction* o = ColumnMenu->addAction("Options...");
    QObject::connect(o, &QAction::triggered, this, [this] {
        if (OnOptions) platform::RunReportingErrors(OnOptions);
    });
    return ColumnMenu.get();
}

void TBNLinkSpreadSheetBook::CornerRelease() {
    if (!GetActiveLinkCfg()) return;
    QHeaderView* h = ViewWidget->horizontalHeader();
    // Just below the header and one pixel inside the first column.
    const QPoint at(h->sectionViewportPosition(0) + 1, h->height());
    Run(*LinkTypeMenu(), h->viewport()->mapToGlobal(at));
}

// Decides between the button, which opens the link menu, and the rest of the header, which selects
// the column. pos is in the header viewport's coordinates.
void TBNLinkSpreadSheetBook::ColumnHeaderRelease(const QPoint& pos) {
    TBNDataLinkSheetCfg* cfg = GetActiveLinkCfg();
    QHeaderView* h = ViewWidget->horizontalHeader();
    const int k = h->logicalIndexAt(pos);
    if (!cfg || k < 0) return;
    const QRect button = DataLinkButtonRect(ColumnHeaderRect(k));
    // A link type without columns has nothing to choose, so a click on the button area selects the
    // column like any other.
    if (cfg->GetColumnCount() > 0 && button.contains(pos)) {
        QMenu* menu = BuildColumnMenu(k);
        // right() and bottom() name the last pixel, so 1 is added to reach the edge, and 2 more
        // leave a gap. For the button at x 73 to 98, y 0 to 16 the menu opens at (99, 19).
        Run(*menu, h->viewport()->mapToGlobal(QPoint(button.right() + 1, button.bottom() + 1 + 2)));
        return;
    }
    Select(TRect{k, 0, k, std::max(0, BookData->LastRow(BookData->ActiveSheet()))});
}

void TBNLinkSpreadSheetBook::RowHeaderRelease(const QPoint& pos) {
    TBNDataLinkSheetCfg* cfg = GetActiveLinkCfg();
    const int r = ViewWidget->verticalHeader()->logicalIndexAt(pos);
    if (!cfg || r < 0) return;
    // Whether the row has a location is the cache's to say.
    if (TBNDataLinkTableCache* cache = Cache()) cache->Refresh();
    const QRect rect = RowHeaderRect(r);
    if (DataLinkIgnoreBoxRect(rect).contains(pos)) {
        // Toggles by reading the present state; the cells are repainted as well because ignored
        // rows lose their decoration.
        cfg->SetRowIgnored(r, !cfg->IsRowIgnored(r));
        ViewWidget->verticalHeader()->viewport()->update();
        ViewWidget->viewport()->update();
        return;
    }
    // The button is painted only for rows with a location; in other rows the same spot selects the
    // row.
    if (cfg->RowHasLocation(r) && DataLinkLocateButtonRect(rect).contains(pos)) {
        if (TB8ControlerDatalink* controller = TB8ControlerDatalink::AccessInstance(0)) controller->ShowRowOnMap(r);
        return;
    }
    Select(TRect{0, r, std::max(0, BookData->LastColumn(BookData->ActiveSheet())), r});
}

// Returns true when the double click was used up. False lets the view treat it as usual, which
// covers unlinked columns and options that are switched off.
bool TBNLinkSpreadSheetBook::CellDoubleClick(int32_t k, int32_t r) {
    TBNDataLinkSheetCfg* cfg = GetActiveLinkCfg();
    TBNDataLinkTableCache* cache = Cache();
    if (!cfg || !cache) return false;
    const int c = cfg->FindColumnBySheetIndex(k);
    if (c < 1) return false;
    // Brought up to date before the column is fetched and its value read, so the toggle starts
    // from the cell's present content.
    cache->Refresh();
    const int type = cfg->GetColumnDataType(c);
    // The cache's columns count from zero here, the configuration's from one.
    TBNDataLinkTableCacheCol* col = cache->GetColumn(c - 1);
    if (!col) return false;
    if (type == dlctBoolean && Options.AllowBoolToggle) {
        const bool value = !col->GetBool(r);
        static const char* const kTexts[3][2] = {{"No", "Yes"}, {"False", "True"}, {"0", "1"}};
        // An unknown format still has to index the table: 5 is taken as 2 and writes 0 or 1. With
        // format 1 a cell that was false becomes True.
        const int f = std::clamp(cfg->GetBoolFormat(), 0, 2);
        cfg->SetCellText(k, r, kTexts[f][value ? 1 : 0]);
        if (AfterCellToggle) AfterCellToggle();
        return true;
    }
    if (type == dlctColor && Options.UseColorDialog) {
        // A dialog service set on this book goes first, then the application's; with neither, the
        // click is not taken.
        TQDialogService* dialogs = Dialogs;
        TQAppControl* app = TQAppControl::AccessInstance(0);
        if (!dialogs && app) dialogs = app->DialogService();
        if (!dialogs) return false;
        TQColorDialogState own;
        TQCAppControl* shared = TQCAppControl::Instance();
        // The application's dialog state is used if there is one, so what the dialog leaves in it
        // is there next time. The local one only lasts for this call.
        TQColorDialogState& state = shared ? shared->ColorDialog() : own;
        // Only the 24 colour bits are passed on; higher bits of the cell's number are cut off.
        state.Color = static_cast<uint32_t>(col->GetInteger(r)) & 0xFFFFFF;
        platform::TDialogOwner owner(View());
        if (!dialogs->ExecuteColorDialog(state)) return false;
        const TColor color = static_cast<TColor>(state.Color & 0xFFFFFF);
        std::string text;
        // The chosen colour is written the way the sheet's colour format asks, so the text suits
        // the setting by which the column is read. Any other format is written as a decimal
        // number: pure red, 0x0000FF, becomes 255.
        switch (cfg->GetColorFormat()) {
        case dlsfHexRGB: text = "#" + ColorToHexRGB(color, -1); break;
        case dlsfDecRGB: text = ColorToRGBText(color, ":"); break;
        default: text = std::to_string(static_cast<int64_t>(color)); break;
        }
        cfg->SetCellText(k, r, text);
        if (AfterCellToggle) AfterCellToggle();
        return true;
    }
    return false;
}

bool TBNLinkSpreadSheetBook::eventFilter(QObject* watched, QEvent* event) {
    // Clicks link, unlink and toggle: an error they raise is reported, never
    // passed into Qt's event loop.
    bool taken = false;
    // After a reported error the event counts as handled, so the view does not act on the same
    // click as well.
    if (!platform::RunReportingErrors([&] { taken = FilterEvent(watched, event); })) return true;
    return taken;
}

// True keeps the event from its widget, false passes it on. Corner, headers and cells are told
// apart by the watched object.
bool TBNLinkSpreadSheetBook::FilterEvent(QObject* watched, QEvent* event) {
    if (!ViewWidget) return false;
    QHeaderView* hh = ViewWidget->horizontalHeader();
    QHeaderView* vh = ViewWidget->verticalHeader();
    const QEvent::Type t = event->type();
    if (watched == Corner) {
        // Painting here and returning true replaces the button's own drawing.
        if (t == QEvent::Paint && Decorated) {
            QPainter p(Corner);
            PaintCorner(p, Corner->rect());
            return true;
        }
        // The corner opens the link-type menu instead of selecting all.
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) return true;
        if (t == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) CornerRelease();
            return true;
        }
        return false;
    }
    const bool onColumns = watched == hh->viewport(), onRows = watched == vh->viewport();
    // The second press of a double click arrives as a type of its own and goes to the header, so
    // it does not start a click here.
    if ((onColumns || onRows) && (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease)) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) return false;
        const QPoint pos = me->position().toPoint();
        QHeaderView* h = onColumns ? hh : vh;
        // A press on a divider resizes: left to the header.
        const int at = onColumns ? pos.x() : pos.y();
        const int index = h->logicalIndexAt(pos);
        if (index >= 0) {
            const int start = h->sectionViewportPosition(index), end = start + h->sectionSize(index);
            // Three pixels at either end belong to the divider: in a section from 100 to 200 these
            // are 100 to 102 and 198 to 199.
            if (at - start < 3 || end - at < 3) {
                // Forgetting the press makes the release that ends a resize go to the header,
                // which needs it. A release here after a taken press is held back instead, because
                // the header never saw that press.
                if (t == QEvent::MouseButtonPress) PressTaken = false;
                return t == QEvent::MouseButtonRelease && PressTaken;
            }
        }
        // Without a configuration, or past the last section, the headers keep their usual
        // behaviour.
        if (!GetActiveLinkCfg() || index < 0) return false;
        if (t == QEvent::MouseButtonPress) {
            PressTaken = true;
            return true;
        }
        // The press began elsewhere or was left to the header, so its release is left to it too.
        if (!PressTaken) return false;
        // Cleared before the click is carried out: the menu may run an event loop of its own, and
        // an error would skip anything after it.
        PressTaken = false;
        if (onColumns)
            ColumnHeaderRelease(pos);
        else
            RowHeaderRelease(pos);
        return true;
    }
    if (watched == ViewWidget->viewport()) {
        if (t == QEvent::MouseButtonDblClick) {
            auto* me = static_cast<QMouseEvent*>(event);
            const QModelIndex i = ViewWidget->indexAt(me->position().toPoint());
            // Outside the cells the index is invalid, and an unused double click falls through to
            // the view.
            if (i.isValid() && CellDoubleClick(i.column(), i.row())) return true;
        } else if (t == QEvent::MouseButtonRelease && CellMenu &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            Run(*CellMenu, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
    }
    return false;
}

// ---- painting -------------------------------------------------------------------------------

void TBNLinkSpreadSheetBook::SetDecorated(bool on) {
    // Also read by the corner's paint handling, so the flag and the two painters switch together.
    Decorated = on;
    ViewWidget->HeaderPainter = nullptr;
    ViewWidget->CellPainter = nullptr;
    if (on) {
        ViewWidget->HeaderPainter = [this](QPainter& p, const QRect& r, bool h, int i) { PaintHeader(p, r, h, i); };
        ViewWidget->CellPainter = [this](QPainter& p, const QRect& r, int c, int row) { PaintCell(p, r, c, row); };
    }
    ViewWidget->viewport()->update();
}

void TBNLinkSpreadSheetBook::PaintCorner(QPainter& p, const QRect& rect) {
    p.fillRect(rect, QColor(0, 255, 0));
    Bevel(p, rect.adjusted(0, 0, -1, -1));
    TBNDataLinkSheetCfg* cfg = GetActiveLinkCfg();
    // With no configuration only the coloured background and the edge are drawn.
    if (!cfg) return;
    QFont f("Arial", 8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    p.drawText(inner, Qt::AlignCenter, QString::fromStdString(Cp1252ToUtf8(LinkTypeName(cfg->GetLinkType()))));
    // right is the exclusive edge. In a corner 100 wide the triangle spans 90 to 94, and the grey
    // and white lines at 85 and 86 together look like a groove.
    const int right = rect.left() + rect.width(), c = CentreY(rect);
    DownTriangle(p, right - 10, right - 6, c - 3, c - 1);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(right - 15, rect.top() + 2, right - 15, rect.bottom() - 2);
    p.setPen(Qt::white);
    p.drawLine(right - 14, rect.top() + 2, right - 14, rect.bottom() - 2);
}

void TBNLinkSpreadSheetBook::PaintHeader(QPainter& p, const QRect& rect, bool horizontal, int index) {
    TBNDataLinkSheetCfg* cfg = GetActiveLinkCfg();
    // Link type 0 leaves the headers plain, without buttons or boxes.
    if (!cfg || cfg->GetLinkType() == 0) return;
    TBNDataLinkTableCache* cache = Cache();
    // Failures and row locations come from the cache, so it is brought up to date before any of
    // them is asked for.
    if (cache) cache->Refresh();
    if (horizontal) {
        const QRect b = DataLinkButtonRect(rect);
        const int c = cfg->FindColumnBySheetIndex(index);
        // ColumnHasFailures takes the column from one, unlike GetColumn, which is given c - 1.
        const bool failed = c > 0 && cache && cache->ColumnHasFailures(c);
        p.fillRect(b, failed ? QColor(255, 0, 0) : ButtonFace());
        Bevel(p, b);
        // Columns without a link show the picture of role 0.
        const int role = c > 0 ? cfg->GetColumnRole(c) : 0;
        if (RoleImages && role >= 0 && role < static_cast<int>(RoleImages->size())) {
            const QImage& img = (*RoleImages)[static_cast<std::size_t>(role)];
            // Centred in the button's height of 17: a picture 16 high starts at offset 0, one 11
            // high at 3.
            p.drawImage(QPoint(b.left() + 2, b.top() + (b.height() - img.height()) / 2), img);
        }
        const int right = b.right() + 1, cy = CentreY(b);
        DownTriangle(p, right - 7, right - 3, cy - 1, cy + 1);
        p.setPen(QColor(128, 128, 128));
        p.drawLine(right - 10, b.top() + 2, right - 10, b.bottom() - 2);
        p.setPen(Qt::white);
        p.drawLine(right - 9, b.top() + 2, right - 9, b.bottom() - 2);
        return;
    }
    const QRect box = DataLinkIgnoreBoxRect(rect);
    // A single failure anywhere in the row is enough to turn its box red.
    const bool failed = cache && cache->GetRowFailures(index) != 0;
    p.fillRect(box, failed ? QColor(255, 0, 0) : QColor(255, 255, 255));
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline is drawn one pixel wider and higher than its rectangle; the adjustment
    // keeps it inside the filled box.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    // The tick means that the row is in use; an ignored row shows an empty box.
    if (!cfg->IsRowIgnored(index)) {
        QPen pen(Qt::black, 2);
        p.setPen(pen);
        const QPoint a(box.left() + 3, box.top() + box.height() / 2), m(box.left() + 5, box.bottom() - 3),
            z(box.right() - 2, box.top() + 3);
        p.drawLine(a, m);
        p.drawLine(m, z);
    }
    if (cfg->RowHasLocation(index)) {
        const QRect lb = DataLinkLocateButtonRect(rect);
        p.fillRect(lb, ButtonFace());
        Bevel(p, lb);
        // Leaves 4 by 8 pixels of the 13 by 13 button for a triangle pointing left, towards its
        // middle height.
        const QRect t = lb.adjusted(3, 3 - 1, -3 - 3, -3);
        const QPoint pts[3] = {{t.right(), t.top()}, {t.right(), t.bottom()}, {t.left(), (t.top() + t.bottom()) / 2}};
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        p.drawPolygon(pts, 3);
    }
}

// Runs on top of what the view has drawn, and only for linked columns.
void TBNLinkSpreadSheetBook::PaintCell(QPainter& p, const QRect& rect, int column, int row) {
    TBNDataLinkSheetCfg* cfg = GetActiveLinkCfg();
    TBNDataLinkTableCache* cache = Cache();
    if (!cfg || !cache || cfg->GetLinkType() == 0) return;
    cache->Refresh();
    const int c = cfg->FindColumnBySheetIndex(column);
    if (c < 1) return;
    // The decoration fills the cell's interior, so the red frame of a failed cell has to come
    // after it.
    PaintDecoration(p, rect, cfg, *cache, c, column, row);
    if (cache->CellFailed(c, row)) {
        p.setPen(QColor(255, 0, 0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

void TBNLinkSpreadSheetBook::PaintDecoration(QPainter& p, const QRect& rect, TBNDataLinkSheetCfg* cfg,
                                             TBNDataLinkTableCache& cache, int c, int column, int row) {
    const int sheet = BookData->ActiveSheet();
    CellRange merge;
    // Ignored rows and merged cells keep the plain text the view drew.
    if (cfg->IsRowIgnored(row) || BookData->MergeAt(sheet, column, row, merge)) return;
    const int type = cfg->GetColumnDataType(c);
    TBNDataLinkTableCacheCol* col = cache.GetColumn(c - 1);
    if (!col) return;
    // Display 0 means text only, for yes/no as well as colour columns. A cell whose value is not
    // valid keeps its text too, so the faulty entry stays readable.
    const bool boolCell = type == dlctBoolean && Options.BoolDisplay != 0 && cache.CellValid(c, row, true);
    const bool colorCell = type == dlctColor && Options.ColorDisplay != 0 && cache.CellValid(c, row, false);
    if (!boolCell && !colorCell) return;
    // The decoration replaces the text the view drew.
    const int32_t fill = BookData->GetCellStyle(sheet, column, row).Fill;
    // One pixel is left free all round so that the grid lines survive. A cell's fill holds red in
    // the highest byte, the reverse of FromTColor, and a negative fill means none and is painted
    // white.
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    p.fillRect(inner, fill < 0 ? QColor(255, 255, 255) : QColor((fill >> 16) & 0xFF, (fill >> 8) & 0xFF, fill & 0xFF));
    // Centres a mark 14 high: in a row at 0 of height 20 it starts at 3.
    const int cy = rect.top() + (rect.height() - 14) / 2;
    // Draws the cell's text again to the right of the mark, since the background fill has covered
    // it.
    auto textBeside = [&](int left) {
        const QString text = QString::fromStdString(Cp1252ToUtf8(BookData->GetCellText(sheet, column, row)));
        p.setPen(Qt::black);
        p.setFont(QFont("Arial", 8));
        p.drawText(QRect(left, rect.top() + 2, rect.left() + rect.width() - left, rect.height() - 2),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    if (boolCell) {
        const int display = Options.BoolDisplay;
        // Display 1 centres the box and shows it alone; otherwise it stands at the left, and
        // display 2 adds the text.
        const QRect box = display == 1 ? QRect(rect.left() + (rect.width() - 14) / 2, cy, 14, 14)
                                       : QRect(rect.left() + 2, cy, 14, 14);
        p.fillRect(box, ButtonFace());
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        if (col->GetBool(row)) {
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(box.left() + 3, box.top() + 7, box.left() + 6, box.bottom() - 3);
            p.drawLine(box.left() + 6, box.bottom() - 3, box.right() - 3, box.top() + 3);
        }
        // With the cell at 0 the box ends at pixel 15, so the text begins at 18, two pixels past
        // the edge.
        if (display == 2) textBeside(box.right() + 1 + 2);
        return;
    }
    const QColor color = FromTColor(col->GetInteger(row));
    // Display 1 colours the whole interior without text; other values draw a framed swatch with
    // the text beside it.
    if (Options.ColorDisplay == 1) {
        p.fillRect(inner, color);
        return;
    }
    const QRect sw(rect.left() + 2, cy, 14, 14);
    p.fillRect(sw, color);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(sw.adjusted(0, 0, -1, -1));
    textBeside(sw.right() + 1 + 2);
}
