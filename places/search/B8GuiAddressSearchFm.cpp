/*
 * Turns typing, check-box clicks and map moves into searches of the road index, and posts the
 * rectangle of a chosen road to the map over the message bus. Typing, and map moves while live
 * update is ticked, restart one timer and so search after a pause; Enter in the name box and the
 * check boxes search at once. SearchRoads rebuilds roads_ and the list together, and each row
 * leads back to its road through an index stored in the item. Text is UTF-8 on the Qt side and
 * code page 1252 in the index calls. The helper widget and the key filter hold plain pointers to
 * the form, so its destructor fixes the order in which they go.
 */
#include "places/search/B8GuiAddressSearchFm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "places/search/B8ControlerLocationNames.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/FormPlacement.h"
#include "platform/gui/Timer.h"

namespace {

QString ToScreen(const std::string& text) { return QString::fromStdString(platform::Cp1252ToUtf8(text)); }

bool Intersects(const TRect& a, const TRect& b)
{
    return a.Left <= b.Right && b.Left <= a.Right && a.Bottom <= b.Top && b.Bottom <= a.Top;
}

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Empty when there is no application object; the callers then neither load nor save the window's
// placement.
std::string DialogsKey()
{
    TQAppControl* app = TQAppControl::AccessInstance(0);
    return app ? app->DialogsKey() : std::string();
}

// The form passes itself as the sender. The map is reached only through this message, so the form
// needs no pointer to it.
void PostView(void* sender, const TRect& rect)
{
    TB8ControlerMsg::Instance()->PostRect(sender, rect, 0, {msgMapSetView});
}

} // namespace

// The window itself: its hide and close reach the form.
class TAddressSearchWidget : public QWidget {
public:
    explicit TAddressSearchWidget(TB8GuiAddressSearchForm* owner) : owner_(owner) {}
    // After this the hide and close handlers leave the form alone. The form's destructor calls it
    // before it deletes the widget.
    void Forget() { owner_ = nullptr; }

protected:
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        // A spontaneous hide comes from the window system, as when the window is minimised; only a
        // hide made by the program itself counts as hiding the form.
        if (owner_ && !event->spontaneous()) owner_->Hidden();
    }
    void closeEvent(QCloseEvent* event) override
    {
        // The close event comes before the widget is hidden, so the placement is saved from a
        // window that has not yet gone.
        if (owner_) platform::RunReportingErrors([this] { owner_->Closed(); });
        QWidget::closeEvent(event);
    }
    // Escape is the Close button's key, from whichever box has the focus.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel))
            close();
        else
            QWidget::keyPressEvent(event);
    }

private:
    TB8GuiAddressSearchForm* owner_;
};

// Keys of the name box, the number box and the list.
class TAddressSearchKeys : public QObject {
public:
    explicit TAddressSearchKeys(TB8GuiAddressSearchForm* owner) : owner_(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false lets the watched box handle the key as usual; true, returned for Enter,
        // keeps the key from it.
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == owner_->EditRoadName) {
            if (IsEnter(key)) {
                // Stops the pending typed search, which would otherwise run the same search a
                // second time after the pause.
                owner_->timer_->SetEnabled(false);
                platform::RunReportingErrors([this] {
                    owner_->SearchRoads(platform::Utf8ToCp1252(owner_->EditRoadName->text().toStdString()),
                                        owner_->CheckBoxRestrictToView->isChecked());
                });
                return true;
            }
            // Any key but Enter restarts the wait, cursor keys included. The filter sees the key
            // before the box does, so the text is not read here but when the timer fires.
            owner_->RestartTimer();
        } else if (watched == owner_->EditAddressNumber && IsEnter(key)) {
            platform::RunReportingErrors([this] { owner_->OpenChosenRoad(); });
            return true;
        } else if (watched == owner_->ListBoxRoads && IsEnter(key)) {
            platform::RunReportingErrors([this] { owner_->ShowSelectedRoads(); });
            return true;
        }
        return false;
    }

private:
    TB8GuiAddressSearchForm* owner_;
};

TB8GuiAddressSearchForm::TB8GuiAddressSearchForm()
    : timer_(std::make_unique<platform::TTimer>()), keys_(std::make_unique<TAddressSearchKeys>(this))
{
    auto* form = new TAddressSearchWidget(this);
    form_ = form;
    form->setWindowTitle("Street Search");
    form->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    form->setMinimumSize(300, 250);
    form->resize(360, 420);

    auto* layout = new QVBoxLayout(form);
    Label1 = new QLabel("Street Name/Address", form);
    layout->addWidget(Label1);
    auto* row = new QHBoxLayout();
    EditRoadName = new QLineEdit(form);
    EditRoadName->setObjectName("EditRoadName");
    EditAddressNumber = new QLineEdit(form);
    EditAddressNumber->setObjectName("EditAddressNumber");
    // Six characters at most keep every number typed within int32: the largest is 999999.
    EditAddressNumber->setMaxLength(6);
    EditAddressNumber->setFixedWidth(64);
    row->addWidget(EditRoadName, 1);
    row->addWidget(EditAddressNumber);
    layout->addLayout(row);
    ListBoxRoads = new QListWidget(form);
    ListBoxRoads->setObjectName("ListBoxRoads");
    ListBoxRoads->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A row too long for the list (the note that the index is not
    // installed) wraps, and grows or shrinks with the window.
    ListBoxRoads->setWordWrap(true);
    ListBoxRoads->setResizeMode(QListView::Adjust);
    layout->addWidget(ListBoxRoads, 1);
    CheckBoxRestrictToView = new QCheckBox("Restrict to Current Map View", form);
    CheckBoxLiveUpdate = new QCheckBox("Update with Map", form);
    layout->addWidget(CheckBoxRestrictToView);
    layout->addWidget(CheckBoxLiveUpdate);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    BtnClose = new QPushButton("&Close", form);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);

    EditRoadName->installEventFilter(keys_.get());
    EditAddressNumber->installEventFilter(keys_.get());
    ListBoxRoads->installEventFilter(keys_.get());
    // The button goes through close(), as Escape does, so both ways reach closeEvent and save the
    // placement.
    QObject::connect(BtnClose, &QPushButton::clicked, form, [form] { form->close(); });
    // What the handlers raise (an unreadable index, a bus handler's
    // failure) is reported, not passed into the event loop.
    QObject::connect(CheckBoxRestrictToView, &QCheckBox::clicked, form,
                     [this] { platform::RunReportingErrors([this] { OptionClicked(); }); });
    // The clicked signal comes from the user's action and not from setChecked, so ticking a box
    // from code starts no search.
    QObject::connect(CheckBoxLiveUpdate, &QCheckBox::clicked, form,
                     [this] { platform::RunReportingErrors([this] { OptionClicked(); }); });
    QObject::connect(ListBoxRoads, &QListWidget::itemDoubleClicked, form,
                     [this] { platform::RunReportingErrors([this] { OpenChosenRoad(); }); });

    timer_->SetInterval(kTypingDelayMs);
    timer_->SetEnabled(false);
    // The timer is set up switched off; the first key or followed map move starts it.
    timer_->OnTimer = [this](platform::TTimer*) { platform::RunReportingErrors([this] { TimerFired(); }); };

    Subscribe();
    // The placement comes last, over the default size set above, once the whole layout exists.
    if (const std::string key = DialogsKey(); !key.empty()) {
        bool maximised = false;
        platform::LoadFormPlacement(form_, key, kPlacementName, platform::TPlacementRect(), true, false, maximised);
    }
}

TB8GuiAddressSearchForm::~TB8GuiAddressSearchForm()
{
    // The bus handler captures this form, so it must leave the bus before the form goes. The
    // widget is deleted here in the body, while keys_, a member, still exists for the boxes it
    // filters.
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    static_cast<TAddressSearchWidget*>(form_)->Forget();
    timer_->SetEnabled(false);
    delete form_;
}

void TB8GuiAddressSearchForm::Subscribe()
{
    // Guards against a second registration, since both the constructor and each Show come here;
    // Closed clears the flag again.
    if (Subscribed) return;
    TB8ControlerMsg::Instance()->AddRectHandler(this, {msgMapViewChanged, msgMapViewSettled},
                                                [this](void*, const TRect& rect, int32_t) { MapViewChanged(rect); });
    Subscribed = true;
}

void TB8GuiAddressSearchForm::Show()
{
    // Closing left the bus: shown again, the window follows the map again,
    // or its list "in the map view" would keep the view it was opened on.
    Subscribe();
    form_->show();
    form_->raise();
}

void TB8GuiAddressSearchForm::Close() { form_->close(); }

// Reached through closeEvent. Clearing Subscribed is what lets the next Show register on the bus
// again.
void TB8GuiAddressSearchForm::Closed()
{
    if (const std::string key = DialogsKey(); !key.empty())
        platform::SaveFormPlacement(form_, key, kPlacementName, false, true);
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    Subscribed = false;
}

void TB8GuiAddressSearchForm::Hidden()
{
    // Following the map ends with the first hiding, for the window's life.
    CheckBoxLiveUpdate->setEnabled(false);
    // Drops a search still waiting from typing or a map move, so that none runs for a hidden
    // window.
    timer_->SetEnabled(false);
}

// Off and on again starts the wait anew: keys at 0, 400 and 900 ms give one search, at about 2400
// ms.
void TB8GuiAddressSearchForm::RestartTimer()
{
    timer_->SetEnabled(false);
    timer_->SetEnabled(true);
}

// Switches the timer off first, so one pause gives one search. Text and check box are read now,
// not when the key was pressed, so the search uses their latest state.
void TB8GuiAddressSearchForm::TimerFired()
{
    timer_->SetEnabled(false);
    SearchRoads(platform::Utf8ToCp1252(EditRoadName->text().toStdString()), CheckBoxRestrictToView->isChecked());
}

void TB8GuiAddressSearchForm::OptionClicked() { TimerFired(); }

// The view is kept even when nothing is searched, because a later restricted search tests against
// it. Blank text is left out: an empty prefix matches the whole index, and each map move would
// list its first roads.
void TB8GuiAddressSearchForm::MapViewChanged(const TRect& rect)
{
    ViewRect = rect;
    if (form_->isVisible() && CheckBoxLiveUpdate->isChecked() && !EditRoadName->text().trimmed().isEmpty())
        RestartTimer();
}

// The path is looked up once and kept. SearchRoads clears it when the file is absent or
// unreadable, so the next search looks for it afresh.
std::string TB8GuiAddressSearchForm::IndexFile()
{
    if (FileName.empty()) FileName = TQControlerIO::Instance()->FindSearchFile(cAddressIndexFileName);
    return FileName;
}

// Empties the list and roads_ before anything can fail, so no row outlives the road it points to.
// The work then goes in order: check the file and its header, find the range of matching entries,
// read up to kMaxRoads of them, and add the rows.
void TB8GuiAddressSearchForm::SearchRoads(const std::string& text, bool restrict)
{
    ListBoxRoads->setUpdatesEnabled(false);
    ListBoxRoads->clear();
    roads_.clear();
    ListBoxRoads->setUpdatesEnabled(true);

    const std::string fileName = IndexFile();
    if (!platform::FileExists(fileName)) {
        // Not installed at all: the list says which file goes where.
        FileName.clear();
        std::string folder = ExtractFilePath(fileName);
        if (folder.empty()) folder = "Search";
        AddNote(std::string("Street names are not installed: \"") + cAddressIndexFileName +
                "\" belongs in the data folder \"" + folder + "\"");
        return;
    }
    // The size check runs only on a header just read, since a failed read leaves Header as it was.
    if (!ReadAddressIndexHeader(fileName, Header) || !AddressIndexFitsFile(Header)) {
        // There but damaged (cut short, a foreign header, counts past its
        // end): named with its folder in the list and in the error log.
        FileName.clear();
        const std::string note = std::string("Street names cannot be searched: \"") + cAddressIndexFileName +
                                 "\" in the data folder \"" + ExtractFilePath(fileName) + "\" cannot be read";
        AddNote(note);
        if (TQAppControl* app = TQAppControl::AccessInstance(0)) app->LogMessage(0, 0, true, note);
        return;
    }
    int32_t first = -1, last = -1;
    // The call takes last before first. An empty index searched with empty text gives 0 and -1, so
    // the loop below does not run.
    if (!FindAddressIndexRange(fileName, Header, text, last, first) || first < 0) return;
    // The view test reads entries until enough fit, so it is limited to ranges of at most 10001
    // roads; a larger range lists its first 200 whatever the view.
    const bool testView = restrict && int64_t(last) - first < kMaxViewTested;
    platform::File file;
    if (!file.Open(fileName, platform::File::ForRead)) return;
    // The limit counts roads kept, not entries read, so a restricted search goes on past roads
    // outside the view.
    for (int32_t i = first; i <= last && int(roads_.size()) < kMaxRoads; ++i) {
        auto road = std::make_unique<TQRoadAddressLookup>();
        road->Name = ReadAddressIndexName(file, Header, i, road->Entry);
        if (testView && !Intersects(road->Entry.Bounds, ViewRect)) continue;
        roads_.push_back(std::move(road));
    }
    TB8ControlerLocationNames* places = TB8ControlerLocationNames::Instance();
    // Without the place names the roads are still listed, only with no place in brackets.
    const bool named = places->EnsureLoaded(false);
    ListBoxRoads->setUpdatesEnabled(false);
    for (size_t i = 0; i < roads_.size(); ++i) {
        const TQRoadAddressLookup& road = *roads_[i];
        if (road.Name.empty()) continue;
        std::string suffix;
        if (named) {
            std::string place;
            places->NearestName(road.Entry.Point, 500000, place, true);
            suffix = "   (" + place + ")";
        }
        auto* item = new QListWidgetItem(ToScreen(ProperCase(road.Name) + suffix), ListBoxRoads);
        // Roads without a readable name get no row, so row and index can differ: if roads_[3] has
        // no name, row 3 stands for roads_[4].
        item->setData(Qt::UserRole, int(i));
    }
    ListBoxRoads->setUpdatesEnabled(true);
}

void TB8GuiAddressSearchForm::AddNote(const std::string& text)
{
    // A row that is no road: it cannot be chosen, and its tooltip holds it
    // whole where the list is too narrow.
    auto* item = new QListWidgetItem(ToScreen(text), ListBoxRoads);
    // RoadOfRow answers none for -1, so a note is never opened as a road.
    item->setData(Qt::UserRole, -1);
    item->setFlags(Qt::ItemIsEnabled);
    item->setToolTip(item->text());
}

const TQRoadAddressLookup* TB8GuiAddressSearchForm::RoadOfRow(int row) const
{
    QListWidgetItem* item = ListBoxRoads->item(row);
    if (!item) return nullptr;
    const int index = item->data(Qt::UserRole).toInt();
    return index >= 0 && size_t(index) < roads_.size() ? roads_[size_t(index)].get() : nullptr;
}

// Posts one view per selected road, from the top down. Each side is moved out by a quarter of the
// road's width: bounds 400 wide grow by 100 left, right, up and down.
void TB8GuiAddressSearchForm::ZoomToSelectedRoads()
{
    for (int row = 0; row < ListBoxRoads->count(); ++row) {
        if (!ListBoxRoads->item(row)->isSelected()) continue;
        const TQRoadAddressLookup* road = RoadOfRow(row);
        if (!road) continue;
        const TRect& b = road->Entry.Bounds;
        PostView(this, GrownAddressRect(b, (int64_t(b.Right) - b.Left) / 4));
    }
}

// The rectangle starts as the road's bounds and stays so when no number record can be read, so a
// view is posted either way. Header is the one of the search that filled roads_.
void TB8GuiAddressSearchForm::ZoomToAddress(const TQRoadAddressLookup* road, int32_t number)
{
    if (!road) return;
    TRect rect = road->Entry.Bounds;
    ReadAddressIndexPoint(IndexFile(), Header, road->Entry, rect, Buffer, number);
    PostView(this, rect);
}

// Unlike ZoomToSelectedRoads, this posts the bounds as they are, with no margin.
void TB8GuiAddressSearchForm::ShowSelectedRoads()
{
    for (int row = 0; row < ListBoxRoads->count(); ++row)
        if (ListBoxRoads->item(row)->isSelected())
            if (const TQRoadAddressLookup* road = RoadOfRow(row)) PostView(this, road->Entry.Bounds);
}

// Looks for one road: the only row, selected or not, else the topmost selected one. A number above
// 0 zooms to that road's nearest record; empty or non-numeric text becomes -1 and goes to all the
// selected rows instead.
void TB8GuiAddressSearchForm::OpenChosenRoad()
{
    const TQRoadAddressLookup* road = nullptr;
    if (ListBoxRoads->count() == 1) {
        road = RoadOfRow(0);
    } else {
        for (int row = 0; row < ListBoxRoads->count() && !road; ++row)
            if (ListBoxRoads->item(row)->isSelected()) road = RoadOfRow(row);
    }
    if (!road) return;
    bool ok = false;
    int32_t number = EditAddressNumber->text().trimmed().toInt(&ok);
    if (!ok) number = -1;
    if (number <= 0) ZoomToSelectedRoads();
    else ZoomToAddress(road, number);
}

namespace {
// A plain pointer: the window must go before the application object, which
// a static's destructor would outlive.
TB8GuiAddressSearchForm* gWindow = nullptr;
} // namespace

void ShowAddressSearch(const TRect& view)
{
    if (!gWindow) {
        gWindow = new TB8GuiAddressSearchForm();
        // Frees the window while the application object still exists. The view is set before Show,
        // so a first restricted search already has the map's rectangle.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { ReleaseAddressSearchWindow(); });
    }
    gWindow->SetViewRect(view);
    gWindow->Show();
}

TB8GuiAddressSearchForm* AddressSearchWindow() { return gWindow; }

// The global is cleared before the delete, so AddressSearchWindow never returns a window being
// destroyed. Calling it twice is harmless, as deleting null does nothing.
void ReleaseAddressSearchWindow()
{
    TB8GuiAddressSearchForm* window = gWindow;
    gWindow = nullptr;
    delete window;
}
