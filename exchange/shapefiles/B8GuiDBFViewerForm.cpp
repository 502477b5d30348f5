/*
 * Shows the records of a DBF table in a read-only grid and tells the rest of the program, through
 * posted messages, which record the user is on. The grid's model keeps no rows of its own: it asks
 * the table object for each count, name and cell, so opening or closing the table must be followed
 * by a model reset. A row change by mouse, keyboard or GotoRecord ends in RowChanged, which posts
 * a record number once. Window placement and the "Stay On Top" choice go to the registry, and are
 * skipped when there is no application object to name the key.
 */
#include "exchange/shapefiles/B8GuiDBFViewerForm.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QCAppControl.h"
#include "foundation/files/QFileUtils.h"
#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/QtConvert.h"
#include "platform/gui/FormPlacement.h"

// Read-only adapter between the table and Qt's grid. It holds the table by reference, so the form
// closes and reopens one TQDbfTable and does not replace it.
class TB8DbfTableModel : public QAbstractTableModel {
public:
    explicit TB8DbfTableModel(TQDbfTable& table) : Table(table) {}
    int rowCount(const QModelIndex& parent) const override {
        // A valid parent means a cell, and cells have no children here. The count is capped
        // because Qt rows are int: 3,000,000,000 records would show as 2,147,483,647 rows.
        return parent.isValid() ? 0 : int(std::min<int64_t>(Table.GetRecordCount(), INT32_MAX));
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(Table.GetFields().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return QVariant();
        return QString::fromStdString(Table.GetValue(index.row(), index.column()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole) return QVariant();
        if (orientation == Qt::Vertical) return QVariant();
        const auto& fields = Table.GetFields();
        return section >= 0 && size_t(section) < fields.size() ? QString::fromStdString(fields[size_t(section)].Name)
                                                                : QVariant();
    }
    // Nothing changes between the two calls; the pair makes the view forget its counts, selection
    // and current cell and ask the model again. The selection model clears itself without a
    // signal, so RowChanged does not run.
    void Reset() {
        beginResetModel();
        endResetModel();
    }

private:
    TQDbfTable& Table;
};

namespace {

constexpr const char* kPlacementName = "DB Viewer";
constexpr const char* kStayOnTop = "DB Viewer Stay on top";

std::string DialogsKey() {
    TQAppControl* app = TQAppControl::AccessInstance(0);
    return app ? app->DialogsKey() : std::string();
}

// Key for comparing file names: " trees.dbf " and "TREES.DBF" give the same text, and a name of
// blanks only becomes empty. The unsigned char parameter matters, as toupper is undefined for
// negative values.
std::string Normalised(const std::string& name) {
    std::string t = name;
    const size_t b = t.find_first_not_of(" \t");
    const size_t e = t.find_last_not_of(" \t");
    t = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return t;
}

} // namespace

TB8GuiDBFViewerForm::TB8GuiDBFViewerForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Data(std::make_unique<TQDbfTable>()) {
    resize(742, 351);
    Model = new TB8DbfTableModel(*Data);
    // setModel does not take ownership, so the form becomes the model's parent and deletes it.
    Model->setParent(this);
    View = new QTableView(this);
    View->setModel(Model);
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->setSelectionMode(QAbstractItemView::SingleSelection);
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    View->verticalHeader()->setDefaultSectionSize(View->fontMetrics().height() + 4);
    View->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(View);

    Popup = new QMenu(this);
    Center = Popup->addAction("Center Map On Object");
    Popup->addSeparator();
    StayOnTop = Popup->addAction("Stay On Top");
    StayOnTop->setCheckable(true);
    // Set before the toggled signal is connected below, so this tick does not touch the window
    // flags yet.
    StayOnTop->setChecked(true);
    connect(Popup, &QMenu::aboutToShow, this, [this] { Center->setEnabled(CurrentRecord() > 0); });
    connect(Center, &QAction::triggered, this, [this] {
        platform::RunReportingErrors([this] {
            if (const int32_t r = CurrentRecord(); r > 0)
                TB8ControlerMsg::Instance()->PostInt(this, r - 1, {msgDbfCenterRecord});
        });
    });
    connect(StayOnTop, &QAction::toggled, this, [this] { platform::RunReportingErrors([this] { ApplyStayOnTop(); }); });
    connect(View, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { Popup->popup(View->viewport()->mapToGlobal(p)); });
    connect(View, &QAbstractItemView::doubleClicked, this, [this] {
        platform::RunReportingErrors([this] {
            if (const int32_t r = CurrentRecord(); r > 0)
                TB8ControlerMsg::Instance()->PostInt(this, r - 1, {msgDbfZoomRecord});
        });
    });
    // This must follow setModel, which creates the selection model; connected earlier, it would
    // listen to the wrong one.
    connect(View->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { platform::RunReportingErrors([this] { RowChanged(); }); });
    UpdateCaption();
}

TB8GuiDBFViewerForm::~TB8GuiDBFViewerForm() { Data->Close(); }

void TB8GuiDBFViewerForm::UpdateCaption() {
    const std::string source = FileName.empty() ? "<Database source not specified>"
                                                : "<" + ExtractFileName(FileName) + ">";
    setWindowTitle(platform::ToQ("Brakon Data Viewer 1.01 " + source));
}

// An empty or missing file name closes the present table and leaves the grid empty. After a failed
// open FileName stays empty as well, so the same name can be tried again.
void TB8GuiDBFViewerForm::OpenFile(const std::string& fileName) {
    if (Normalised(fileName) == Normalised(FileName)) return;
    Model->Reset(); // before the rows go
    Data->Close();
    Model->Reset();
    FileName.clear();
    // Forgets the old table's record. Otherwise going from record 3 of one file to record 3 of the
    // next would post nothing.
    LastPosted = 0;
    UpdateCaption();
    if (fileName.empty() || !platform::FileExists(fileName)) return;
    std::string error;
    const bool opened = Data->Open(fileName, error);
    // Runs before the result is checked, so the grid matches the table whether or not it opened.
    Model->Reset();
    if (!opened) {
        const std::string text = "Failed to open database table (" + error + ")";
        if (ShowError)
            ShowError(text);
        else
            QMessageBox::critical(this, windowTitle(), platform::ToQ(text));
        return;
    }
    FileName = fileName;
    UpdateCaption();
    View->resizeColumnsToContents();
    FitColumns();
}

// Only narrows columns, all in the same proportion. With widths 300, 100 and 100 plus three grid
// lines the total is 503; for 400 usable pixels they become 239, 80 and 80.
void TB8GuiDBFViewerForm::FitColumns() {
    const int columns = Model->columnCount(QModelIndex());
    if (columns == 0) return;
    const bool lines = View->showGrid();
    int total = 0;
    for (int c = 0; c < columns; ++c) total += View->columnWidth(c) + (lines ? 1 : 0);
    // Room for the vertical scroll bar is set aside even while it is hidden, so its appearance
    // does not cover the last column.
    const int usable = View->width() - View->verticalScrollBar()->sizeHint().width() - View->verticalHeader()->width() -
                       2 * View->frameWidth();
    if (total <= usable || usable <= 0) return;
    const QFontMetrics metrics(View->horizontalHeader()->font());
    for (int c = 0; c < columns; ++c) {
        const int present = View->columnWidth(c);
        const int least = metrics.horizontalAdvance(Model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + 6;
        const int fitted = int(std::lround(double(present) * usable / total));
        // The title's width is the lower limit, but a column never grows: at present 100 and
        // fitted 80, a title needing 90 gives 90 and one needing 120 leaves 100. The sum may
        // therefore still exceed the grid.
        View->setColumnWidth(c, std::min(present, std::max(fitted, least)));
    }
}

int32_t TB8GuiDBFViewerForm::CurrentRecord() const {
    if (!Data->IsOpen()) return 0;
    const QModelIndex current = View->selectionModel()->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

// Setting the current index fires currentRowChanged, so a real move also posts the record. The
// result is 0 whether or not it moved; CurrentRecord tells where the grid stands.
int TB8GuiDBFViewerForm::GotoRecord(int32_t n) {
    if (Data->IsOpen() && n >= 1 && n <= Data->GetRecordCount()) {
        const QModelIndex index = Model->index(n - 1, 0);
        View->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        View->scrollTo(index);
    }
    return 0;
}

void TB8GuiDBFViewerForm::RowChanged() {
    const int32_t record = CurrentRecord();
    if (record == LastPosted) return;
    // Stored before posting, so a listener that answers by going to the same record ends at the
    // test above.
    LastPosted = record;
    TB8ControlerMsg::Instance()->PostItem(this, Data.get(), record, {msgDbfRecordChanged});
}

void TB8GuiDBFViewerForm::ApplyStayOnTop() {
    // Qt hides a window when its flags change, so visibility is noted first and the window shown
    // again. VisibilityChanged can hear a false and then a true from this.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, StayOnTop->isChecked());
    if (visible) show();
}

void TB8GuiDBFViewerForm::RestoreSettings() {
    const std::string key = DialogsKey();
    if (key.empty()) return;
    platform::TPlacementRect placement;
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect r = main->frameGeometry();
        // The starting placement is the lower third of the main window: with top 0 and height 900
        // it begins at 600.
        placement = {r.left(), r.top() + r.height() * 2 / 3, r.right(), r.bottom()};
    }
    bool maximised = false;
    platform::LoadFormPlacement(this, key, kPlacementName, placement, true, false, maximised);
    platform::Registry reg;
    bool onTop = true;
    if (reg.OpenKeyReadOnly(key) && reg.ValueExists(kStayOnTop)) onTop = reg.ReadBool(kStayOnTop);
    StayOnTop->setChecked(onTop);
    // Called directly because setChecked sends no signal when the tick already has that value, as
    // with the default true.
    ApplyStayOnTop();
}

void TB8GuiDBFViewerForm::SaveSettings() {
    const std::string key = DialogsKey();
    if (key.empty()) return;
    platform::SaveFormPlacement(this, key, kPlacementName, false, true);
    platform::Registry reg;
    if (reg.OpenKey(key, true)) reg.WriteBool(kStayOnTop, StayOnTop->isChecked());
}

void TB8GuiDBFViewerForm::closeEvent(QCloseEvent* event) {
    // Placement and "Stay On Top" are kept for the next run.
    SaveSettings();
    QWidget::closeEvent(event);
}

void TB8GuiDBFViewerForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (VisibilityChanged) VisibilityChanged(true);
}

void TB8GuiDBFViewerForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (VisibilityChanged) VisibilityChanged(false);
}
