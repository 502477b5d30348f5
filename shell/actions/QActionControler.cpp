#include "shell/actions/QActionControler.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QAppServices.h"
#include "platform/gui/QtConvert.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cctype>

#include "platform/core/CodePage.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/ImageList.h"
#include "shell/images/B8GuiDefDM.h"

namespace {

using platform::ToQ;

// Virtual-key codes that are not a letter, a digit or a function key.
struct TKeyRow {
    uint8_t vk;
    int key;
};
constexpr TKeyRow kKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},      {0x0D, Qt::Key_Return},
    {0x13, Qt::Key_Pause},     {0x1B, Qt::Key_Escape},   {0x20, Qt::Key_Space},
    {0x21, Qt::Key_PageUp},    {0x22, Qt::Key_PageDown}, {0x23, Qt::Key_End},
    {0x24, Qt::Key_Home},      {0x25, Qt::Key_Left},     {0x26, Qt::Key_Up},
    {0x27, Qt::Key_Right},     {0x28, Qt::Key_Down},     {0x2D, Qt::Key_Insert},
    {0x2E, Qt::Key_Delete},    {0x6A, Qt::Key_Asterisk}, {0x6B, Qt::Key_Plus},
    {0x6D, Qt::Key_Minus},     {0x6E, Qt::Key_Period},   {0x6F, Qt::Key_Slash},
    {0xBA, Qt::Key_Semicolon}, {0xBB, Qt::Key_Equal},    {0xBC, Qt::Key_Comma},
    {0xBD, Qt::Key_Minus},     {0xBE, Qt::Key_Period},   {0xBF, Qt::Key_Slash},
    {0xC0, Qt::Key_QuoteLeft}, {0xDB, Qt::Key_BracketLeft}, {0xDC, Qt::Key_Backslash},
    {0xDD, Qt::Key_BracketRight}, {0xDE, Qt::Key_Apostrophe},
};

int QtKeyOf(uint8_t vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return vk; // Qt's keys share the ASCII codes
    if (vk >= 0x60 && vk <= 0x69)
        return Qt::Key_0 + (vk - 0x60); // number pad digits
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key_F1 + (vk - 0x70);
    for (const TKeyRow& row : kKeys)
        if (row.vk == vk)
            return row.key;
    return 0;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

QKeySequence ShortCutToKeySequence(uint16_t shortCut)
{
    const int key = QtKeyOf(static_cast<uint8_t>(shortCut & 0xFF));
    if (key == 0)
        return QKeySequence();
    int mods = 0;
    if (shortCut & scShift)
        mods |= Qt::SHIFT;
    if (shortCut & scCtrl)
        mods |= Qt::CTRL;
    if (shortCut & scAlt)
        mods |= Qt::ALT;
    return QKeySequence(key | mods);
}

// ------------------------------------------------------------- action list

struct TQActionList::TItem {
    QAction* action = nullptr;
    THandler onUpdate;
    int imageIndex = -1;
    bool ruleFailing = false; // its rule raised the last time it ran
};

TQActionList::TQActionList() : owner_(std::make_unique<QObject>()) {}

TQActionList::~TQActionList()
{
    // The actions go with their parent; forget them first so that their
    // destruction does not call back into a list being torn down.
    for (auto& item : items_)
        QObject::disconnect(item->action, nullptr, owner_.get(), nullptr);
    items_.clear();
    owner_.reset();
}

void TQActionList::SetWindow(QWidget* window) { window_ = window; }

void TQActionList::SetImages(const platform::TImageList* images)
{
    images_ = images;
    for (auto& item : items_)
        ApplyImage(*item);
}

void TQActionList::ApplyImage(TItem& item)
{
    // Action bars draw from their own image lists by this number.
    item.action->setProperty("ImageIndex", item.imageIndex);
    const platform::TBitmap32* image =
        images_ && item.imageIndex >= 0 ? images_->Image(item.imageIndex) : nullptr;
    item.action->setIcon(image ? QIcon(QPixmap::fromImage(image->Image())) : QIcon());
}

namespace {

void ShowCommandError(const std::string& message)
{
    TQAppControl* app = TQAppControl::AccessInstance(0);
    if (TQDialogService* dialogs = app ? app->DialogService() : nullptr)
        dialogs->MessageBox(message, TQMsgKind::Error, TQMsgButtons::OK);
    else
        qWarning("%s", message.c_str());
}

} // namespace

void RunCommandHandler(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::exception& e) {
        ShowCommandError(e.what());
    }
}

QAction* TQActionList::Add(QAction* action, THandler onUpdate, THandler onExecute)
{
    action->setParent(owner_.get());
    auto item = std::make_unique<TItem>();
    item->action = action;
    item->onUpdate = std::move(onUpdate);
    if (onExecute)
        QObject::connect(action, &QAction::triggered, owner_.get(),
                         [action, run = std::move(onExecute)] { RunCommandHandler([&] { run(action); }); });
    QObject::connect(action, &QObject::destroyed, owner_.get(), [this](QObject* gone) { Forget(gone); });
    items_.push_back(std::move(item));
    if (window_)
        window_->addAction(action);
    return action;
}

void TQActionList::Forget(QObject* action)
{
    std::erase_if(items_, [action](const std::unique_ptr<TItem>& item) {
        return static_cast<QObject*>(item->action) == action;
    });
}

QAction* TQActionList::Action(int index) const
{
    return index >= 0 && index < Count() ? items_[index]->action : nullptr;
}

int TQActionList::ImageIndex(const QAction* action) const
{
    for (const auto& item : items_)
        if (item->action == action)
            return item->imageIndex;
    return -1;
}

void TQActionList::SetImageIndex(QAction* action, int index)
{
    for (auto& item : items_)
        if (item->action == action) {
            item->imageIndex = index;
            ApplyImage(*item);
        }
}

bool TQActionList::HasUpdate(const QAction* action) const
{
    for (const auto& item : items_)
        if (item->action == action)
            return static_cast<bool>(item->onUpdate);
    return false;
}

// Runs when the program goes idle and before a menu shows, where nothing
// above would catch what a rule raises: it is shown as a command's error is,
// once while the rule keeps failing (it runs at every idle moment, the
// message box's own included), and logged after that.
void TQActionList::RunRule(TItem& item)
{
    // The rule may delete its action, and the item with it.
    QAction* action = item.action;
    const THandler rule = item.onUpdate;
    std::string failure;
    try {
        rule(action);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    TItem* still = nullptr;
    for (auto& i : items_)
        if (i.get() == &item)
            still = i.get();
    const bool repeated = still && still->ruleFailing;
    if (still)
        still->ruleFailing = !failure.empty();
    if (failure.empty())
        return;
    if (repeated)
        qWarning("%s", failure.c_str());
    else
        ShowCommandError(failure);
}

bool TQActionList::Update(QAction* action)
{
    for (auto& item : items_)
        if (item->action == action && item->onUpdate) {
            RunRule(*item);
            return true;
        }
    return false;
}

void TQActionList::UpdateAll()
{
    // A rule may delete an action (the list then shrinks); walk by index.
    for (size_t i = 0; i < items_.size(); ++i) {
        TItem& item = *items_[i];
        if (item.onUpdate)
            RunRule(item);
    }
}

void TQActionList::UpdateWhenIdle()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (dispatcher)
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, owner_.get(),
                         [this] { UpdateAll(); });
}

void TQActionList::UpdateBeforeShow(QMenu* menu)
{
    QObject::connect(menu, &QMenu::aboutToShow, owner_.get(), [this] { UpdateAll(); });
}

// -------------------------------------------------------- action controller

TQActionControler::TQActionControler() = default;
TQActionControler::~TQActionControler() = default;

QAction* TQActionControler::NewAction(TQActionList& list, uint16_t shortCut, const std::string& caption,
                                      const std::string& name, const std::string& hint, int imageIndex,
                                      THandler onUpdate, THandler onExecute)
{
    auto* action = new QAction(ToQ(caption));
    if (!name.empty())
        action->setObjectName(ToQ(name));
    action->setStatusTip(ToQ(hint));
    action->setToolTip(hint.empty() ? action->text() : ToQ(hint));
    if (shortCut != 0)
        action->setShortcut(ShortCutToKeySequence(shortCut));
    list.Add(action, std::move(onUpdate), std::move(onExecute));
    list.SetImageIndex(action, imageIndex);
    return action;
}

QAction* TQActionControler::RegisterAction(uint16_t shortCut, const std::string& name, const std::string& hint,
                                           int imageIndex, const std::string& caption, THandler onUpdate,
                                           THandler onExecute)
{
    QAction* action =
        NewAction(actions_, shortCut, caption, std::string(), hint, imageIndex, std::move(onUpdate), std::move(onExecute));
    if (!action)
        return nullptr;
    auto record = std::make_unique<TQActionControlerAction>();
    record->Owner = this;
    record->Action = action;
    record->Name = name;
    named_.push_back(std::move(record));
    return action;
}

TQActionControlerAction* TQActionControler::FindAction(const std::string& name) const
{
    const std::string key = Lower(name);
    for (const auto& record : named_)
        if (Lower(record->Name) == key)
            return record.get();
    return nullptr;
}

QMenu* TQActionControler::FindPopupMenu(const std::string&) const { return nullptr; }

void TQActionControler::SetImages(TQImageListRef* images)
{
    images_ = images;
    auto* product = dynamic_cast<TB8ImageListRef*>(images);
    actions_.SetImages(product ? &product->List() : nullptr);
}

void InstallQtActionControler()
{
    TQAppForms forms = AppForms();
    forms.ActionControler = [] { return std::make_unique<TQActionControler>(); };
    InstallAppForms(std::move(forms));
}
