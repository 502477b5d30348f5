/*
 * Runs the properties, notes and file-link pages for the selected user collection, user folder or
 * GPS track. Build makes the widgets once; ShowItem then subscribes to the item, fills the pages
 * and hands the target to the picker view. Edits to notes and links only raise two change flags,
 * and Commit writes them to the icon collection. ShowItem clears those flags without saving, so
 * Commit has to run before another item is shown, while Detach commits by itself. When the target
 * is destroyed, its pending edits are dropped with it.
 */
#include "shell/properties/B8GuiUMOPropertiesView.h"

#include <QDesktopServices>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <typeinfo>

#include "platform/gfx/Bitmap32.h" // before the render data, whose image grids free bitmaps
#include "display/render/B8ControlerRenderData.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/SpecialFolders.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kUmoObservedFlags = 1122; // value, destroying, map-object content, loaded
const char* const kUmoObserverKey = "umo-properties";

// The notes and file names are Windows-1252 texts; the controls show UTF-8.
QString Shown(const std::string& text)
{
    return QString::fromStdString(platform::Cp1252ToUtf8(text));
}

// The reverse of Shown. Text read back from a control has to pass through here before it is stored
// in a collection or used as a file name.
std::string Stored(const QString& text)
{
    return platform::Utf8ToCp1252(text.toStdString());
}

// Unlike a dynamic_cast, this does not match classes derived from T. A null item gives false.
template <class T>
bool IsExactly(TQCItem* item)
{
    return item && typeid(*item) == typeid(T);
}

} // namespace

// --- view --------------------------------------------------------------------

TB8GuiUMOPropertiesView::TB8GuiUMOPropertiesView(QWidget* owner) : TB8GuiPropertiesView(owner)
{
    LinePicker = AddNewPicker<B8LineStylePicker>();
    FillPicker = AddNewPicker<B8TexturedFillStylePicker>();
    TextPicker = AddNewPicker<B8TextStyleSizeRotationPicker>();
    ExtPicker = AddNewPicker<B8ExtStylePicker>();
    ExtPicker->SetLinkedPicker(FillPicker);
    // The render data's textures and user icons: without them the texture
    // list and the icon choice were empty.
    FillPicker->SetTextureSheet(RenderDataTextureSheet());
    // The render data may be absent, in which case no icon list is set here.
    if (TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0))
        TextPicker->SetImageList(data->UserIconImages.get());
    // The handler captures this view, so the destructor has to remove it before the view is gone.
    TB8ControlerMsg::Instance()->AddItemHandler(this, {msgUserIconsLoaded}, [this](void*, void*, int32_t) { Repaint(); });
}

TB8GuiUMOPropertiesView::~TB8GuiUMOPropertiesView()
{
    TB8ControlerMsg::Instance()->RemoveHandlers(this);
}

void TB8GuiUMOPropertiesView::OnMapScale(void*, double scale)
{
    ExtPicker->SetMapScale(scale);
}

// The base class takes the target first, then the pickers are switched for its kind. The repaint
// comes last so that it shows the final state.
void TB8GuiUMOPropertiesView::SetTarget(TQCItem* item, int objectIndex)
{
    TB8GuiPropertiesView::SetTarget(item, objectIndex);
    const bool folder = dynamic_cast<TB8UserQMOFolder*>(item) != nullptr;
    const bool gps = IsExactly<TB8GpsQMOProxy>(item);
    const bool icons = dynamic_cast<TQMOIconProxy*>(item) != nullptr;
    const bool textCollection = dynamic_cast<TB8UserTextQMO*>(item) != nullptr;
    // Line and fill apply to plain user collections, GPS tracks and folders. Text applies to text
    // and icon collections, GPS tracks and folders, so a plain user collection has its text picker
    // disabled.
    const bool styled = IsExactly<TB8UserQMO>(item) || gps || folder;
    LinePicker->SetEnabled(styled);
    FillPicker->SetEnabled(styled);
    TextPicker->SetEnabled(textCollection || icons || gps || folder);
    for (const auto& p : Pickers())
        p->SetSingleValue(!folder);
    uint8_t kind = 0;
    // Object indexes count from 1: with three objects, 1 to 3 are looked up, while -1, 0 and 4
    // leave the kind at 0. The kind also stays 0 when there is no map data.
    if (auto* c = dynamic_cast<TQCBaseMO*>(item); c && objectIndex > 0 && objectIndex <= c->GetObjectCount()) {
        int32_t size = 0;
        if (const uint8_t* block = c->GetMapData(size))
            kind = GetMapObjectKind(block, objectIndex);
    }
    ExtPicker->SetObjectKind(kind);
    // The link is set anew for each target, because a text collection before this one may have
    // left it on the text picker. The cast gives both branches of the conditional a common pointer
    // type.
    ExtPicker->SetLinkedPicker(textCollection ? static_cast<B8ColorPicker*>(TextPicker) : FillPicker);
    ExtPicker->SetTransparencyAvailable(!icons);
    Repaint();
}

// --- opening linked files ------------------------------------------------------

bool IsLinkedFileSafeToOpen(const std::string& path, std::string& reason)
{
    std::error_code ec;
    // The name is judged first and the file itself second. The reason is written only when the
    // answer is false.
    const fs::path p(platform::NativePath(path));
    std::string ext = p.extension().string();
    // Lower case lets "Start.SH" match ".sh". The unsigned char parameter matters because tolower
    // is undefined for negative values, which bytes above 127 can be as plain char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    static const char* const launchers[] = {".desktop", ".sh",  ".bash", ".csh", ".run", ".bin",      ".appimage",
                                            ".exe",     ".com", ".bat",  ".cmd", ".msi", ".jar",      ".py",
                                            ".pl",      ".rb",  ".vbs",  ".js",  ".lnk", ".scr",      ".ps1",
                                            ".url",     ".pif", ".command", ".app", ".so", ".deb", ".rpm"};
    for (const char* l : launchers)
        if (ext == l) {
            reason = "launcher or program files are not opened from file links";
            return false;
        }
    // This follows symbolic links, so the type and permissions tested are those of the file a link
    // points to.
    const fs::file_status st = fs::status(p, ec);
    if (!ec && fs::is_regular_file(st)) {
        const fs::perms x = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
        // One execute bit is enough to refuse, whether it is the owner's, the group's or that of
        // others. Mode 0644 passes and 0744 does not.
        if ((st.permissions() & x) != fs::perms::none) {
            reason = "executable files are not opened from file links";
            return false;
        }
    } else if (!ec && !fs::is_regular_file(st)) {
        // A link to a folder, for example, ends here.
        reason = "only plain files are opened from file links";
        return false;
    }
    return true;
}

// --- manager -------------------------------------------------------------------

TB8ManagerUMOProperties::TB8ManagerUMOProperties()
{
    Opener = [](const std::string& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(platform::NativePath(path))));
    };
}

TB8ManagerUMOProperties::~TB8ManagerUMOProperties()
{
    TQObserverManager::Instance()->UnsubscribeAll(this);
    // A view with a parent is deleted by that parent. One without, as after Detach, is left to the
    // manager, and the QPointer is already null if the view has gone.
    if (ViewWidget && !ViewWidget->parent())
        delete ViewWidget;
    // The menu was created without a parent, so nothing else deletes it. Before Build it is null,
    // which delete accepts.
    delete FileMenu;
}

void TB8ManagerUMOProperties::SetDialogService(TQDialogService* service)
{
    // The service may come before or after Build: it is kept for Build to pass on and also given
    // to a view that already exists.
    Dialogs = service;
    if (ViewWidget)
        ViewWidget->SetDialogService(service);
}

void TB8ManagerUMOProperties::Build(QStackedWidget* notebook, QTabBar* tabs, uint32_t background)
{
    // A second call does nothing, even with other arguments.
    if (Built)
        return;
    Built = true;
    Notebook = notebook;
    Tabs = tabs;
    // The colour holds red in its lowest byte: 0x00FF8040 gives red 0x40, green 0x80 and blue
    // 0xFF.
    const QColor bg(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF);
    auto page = [&](const char* name) {
        auto* w = new QWidget();
        w->setObjectName(name);
        if (Notebook)
            Notebook->addWidget(w);
        return w;
    };
    // The order of these pages must match the order of the tabs below, because a tab's index is
    // used directly as the notebook's page index.
    QWidget* props = page("Properties");
    QWidget* desc = page("Description");
    QWidget* files = page("Files");

    ViewWidget = new TB8GuiUMOPropertiesView(props);
    ViewWidget->SetBackground(background);
    ViewWidget->SetFrame(false);
    ViewWidget->SetDialogService(Dialogs);

    Memo = new QPlainTextEdit(desc);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette pal = Memo->palette();
    pal.setColor(QPalette::Base, bg);
    Memo->setPalette(pal);
    // textChanged also fires when ShowItem fills the memo; Loading keeps that from counting as a
    // user's edit.
    QObject::connect(Memo, &QPlainTextEdit::textChanged, [this] {
        if (!Loading)
            NotesChanged = true;
    });

    FileList = new QListWidget(files);
    FileList->setFrameShape(QFrame::NoFrame);
    FileList->setSelectionMode(QAbstractItemView::SingleSelection);
    FileList->setPalette(pal);
    QObject::connect(FileList, &QListWidget::itemDoubleClicked, [this](QListWidgetItem*) { OpenSelectedFile(); });
    FileMenu = new QMenu();
    OpenAction = FileMenu->addAction("Open", [this] { OpenSelectedFile(); });
    DeleteAction = FileMenu->addAction("Delete", [this] { DeleteSelectedFiles(); });
    FileMenu->addSeparator();
    FileMenu->addAction("Add", [this] { AddFileLink(); });
    FileList->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(FileList, &QWidget::customContextMenuRequested, [this](const QPoint& pos) {
        // Open and Delete need a selected entry, while Add stays available on an empty list.
        const bool one = FileList->selectedItems().size() == 1;
        OpenAction->setEnabled(one);
        DeleteAction->setEnabled(one);
        FileMenu->popup(FileList->viewport()->mapToGlobal(pos));
    });

    // Children follow their page's size.
    for (auto [pageWidget, child] : {std::pair<QWidget*, QWidget*>{props, ViewWidget}, {desc, Memo}, {files, FileList}}) {
        auto* layout = new QVBoxLayout(pageWidget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
    }

    if (Tabs) {
        Tabs->addTab("Properties");
        Tabs->addTab("Notes");
        Tabs->addTab("File Links");
        QObject::connect(Tabs, &QTabBar::currentChanged, [this](int i) {
            if (Notebook)
                Notebook->setCurrentIndex(i);
        });
        // The tabs stay hidden until ShowItem gets an icon collection, the only kind that uses the
        // other two pages.
        Tabs->hide();
    }
    if (Notebook)
        Notebook->setCurrentIndex(0);
}

void TB8ManagerUMOProperties::Commit()
{
    // Only icon collections have notes and links, so for other targets this does nothing.
    auto* icons = dynamic_cast<TQMOIconProxy*>(TargetItem);
    if (!icons || !Built)
        return;
    if (!NotesChanged && !FilesChanged)
        return;
    if (NotesChanged) {
        TQStringList lines;
        const QStringList parts = Memo->toPlainText().split('\n');
        // Splitting an empty text gives one empty part. It is stored as no lines at all, while
        // "a", an empty line and "b" are kept as three lines.
        if (!(parts.size() == 1 && parts[0].isEmpty()))
            for (const QString& l : parts)
                lines.push_back(Stored(l));
        icons->SetDescription(lines);
    }
    if (FilesChanged) {
        TQStringList names;
        // The whole list is written in its shown order, so added and removed links are both
        // covered.
        for (int i = 0; i < FileList->count(); ++i)
            names.push_back(Stored(FileList->item(i)->text()));
        icons->SetMediaFiles(names);
    }
    // The flags are cleared before observers are told, so a Commit called from a handler finds
    // nothing left to write.
    NotesChanged = FilesChanged = false;
    icons->Notify(icons, cfValue, true);
}

void TB8ManagerUMOProperties::SetTargetItem(TQCItem* item)
{
    TQObserverManager* om = TQObserverManager::Instance();
    if (TargetItem) {
        // The open page is remembered only when leaving an icon collection. Someone who leaves on
        // page 2, selects a folder and then another icon collection gets page 2 again.
        if (dynamic_cast<TQMOIconProxy*>(TargetItem) && Notebook)
            IconPage = Notebook->currentIndex();
        om->Unsubscribe(this, TargetItem, TQObserverHandler(nullptr, kUmoObserverKey));
    }
    // Other kinds of item are not held or observed; the target becomes null and ShowItem sets the
    // index to -1.
    const bool accepted = dynamic_cast<TQMOProxyBase*>(item) || dynamic_cast<TB8GpsQMOProxy*>(item) ||
                          dynamic_cast<TB8UserQMOFolder*>(item);
    TargetItem = accepted ? item : nullptr;
    if (TargetItem)
        om->Subscribe(this, TargetItem,
                      TQObserverHandler([this](TQObservedItem* it, TQObservedItem* origin,
                                               TQCChangeFlags flags) { OnTargetChanged(it, origin, flags); },
                                        kUmoObserverKey),
                      kUmoObservedFlags, true);
}

void TB8ManagerUMOProperties::OnTargetChanged(TQObservedItem* item, TQObservedItem* origin, uint32_t flags)
{
    // A destroying notice that started at another item leaves the target in place and only
    // repaints.
    if ((flags & cfDestroying) && origin == item) {
        // The collection is going: its pending notes and links go with it,
        // so a later Commit touches nothing.
        TargetItem = nullptr;
        Index = -1;
        NotesChanged = FilesChanged = false;
        if (ViewWidget)
            ViewWidget->SetTarget(nullptr, -1);
        return;
    }
    if (ViewWidget)
        ViewWidget->Repaint();
}

void TB8ManagerUMOProperties::UpdateScrollRange(const std::string& name)
{
    // Keeps the widest name plus 8 pixels: texts 120 and 90 wide give 128. The value only grows,
    // so ShowItem resets it before refilling the list.
    const int w = FileList->fontMetrics().horizontalAdvance(Shown(name)) + 8;
    if (w > ScrollRange)
        ScrollRange = w;
}

void TB8ManagerUMOProperties::ShowItem(TQCItem* item, int objectIndex)
{
    // This must come before the pages are switched below, because it reads the notebook's current
    // page to remember it.
    SetTargetItem(item);
    Index = TargetItem ? objectIndex : -1;
    Loading = true;
    if (auto* icons = dynamic_cast<TQMOIconProxy*>(TargetItem); icons && Built) {
        if (Tabs) {
            Tabs->show();
            Tabs->setCurrentIndex(IconPage);
        }
        // Set here as well as through the tab signal, since there may be no tabs and the signal is
        // silent when the index does not change.
        if (Notebook)
            Notebook->setCurrentIndex(IconPage);
        QStringList lines;
        for (const std::string& l : icons->GetDescription())
            lines << Shown(l);
        Memo->setPlainText(lines.join('\n'));
        FileList->clear();
        ScrollRange = 0;
        for (const std::string& f : icons->GetMediaFiles()) {
            FileList->addItem(Shown(f));
            UpdateScrollRange(f);
        }
    } else if (Built) {
        if (Notebook)
            Notebook->setCurrentIndex(0);
        if (Tabs)
            Tabs->hide();
    }
    Loading = false;
    NotesChanged = FilesChanged = false;
    if (ViewWidget)
        ViewWidget->SetTarget(TargetItem, Index);
}

void TB8ManagerUMOProperties::Detach()
{
    // Saving comes first because it needs the target, which is cleared at the end.
    Commit();
    if (ViewWidget && ViewWidget->parent()) {
        // Without a parent the view survives its page, and the manager's destructor deletes it.
        ViewWidget->setParent(nullptr);
    }
    TQObserverManager::Instance()->UnsubscribeAll(this);
    TargetItem = nullptr;
}

void TB8ManagerUMOProperties::OpenSelectedFile()
{
    if (!FileList)
        return;
    const QList<QListWidgetItem*> sel = FileList->selectedItems();
    if (sel.isEmpty())
        return;
    const std::string name = Stored(sel.front()->text());
    std::error_code ec;
    // The error code overload reports a failed lookup as not existing instead of throwing.
    if (!fs::exists(fs::path(platform::NativePath(name)), ec)) {
        if (Dialogs)
            Dialogs->MessageBox("Linked file moved or deleted (" + name + ")", TQMsgKind::Information, TQMsgButtons::OK);
        return;
    }
    std::string reason;
    // This check stands before the only call of Opener, so a refused file never reaches it.
    if (!IsLinkedFileSafeToOpen(name, reason)) {
        if (Dialogs)
            Dialogs->MessageBox("The linked file was not opened: " + reason + " (" + name + ")", TQMsgKind::Warning,
                                TQMsgButtons::OK);
        return;
    }
    if (Opener)
        Opener(name);
}

void TB8ManagerUMOProperties::DeleteSelectedFiles()
{
    if (!FileList || !Dialogs)
        return;
    const QList<QListWidgetItem*> sel = FileList->selectedItems();
    if (sel.isEmpty())
        return;
    const std::string name = Stored(sel.front()->text());
    if (Dialogs->MessageBox("Remove \"" + name + "\"?", TQMsgKind::Confirmation, TQMsgButtons::YesNo) !=
        TQMsgResult::Yes)
        return;
    // Deleting a QListWidgetItem also takes it out of its list. The selection is a separate list
    // of pointers, so the loop is not disturbed. The file on disk is untouched.
    for (QListWidgetItem* it : sel)
        delete it;
    FilesChanged = true;
}

void TB8ManagerUMOProperties::AddFileLink()
{
    if (!FileList || !Dialogs)
        return;
    TQOpenDialogState st;
    st.Title = "New File Link";
    st.InitialDir = platform::SpecialFolder(2, false);
    st.Filter = "All Files|*.*";
    if (!Dialogs->ExecuteOpenDialog(st) || st.FileName.empty())
        return;
    std::error_code ec;
    if (!fs::exists(fs::path(platform::NativePath(st.FileName)), ec))
        return; // the file must exist
    // Duplicates are not looked for: choosing the same file twice gives two entries. The link
    // reaches the collection at the next Commit.
    FileList->addItem(Shown(st.FileName));
    UpdateScrollRange(st.FileName);
    FilesChanged = true;
}
