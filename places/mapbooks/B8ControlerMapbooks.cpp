/*
 * Ties the one book of a page manager into the program. InstallMapbooks registers start and
 * shutdown steps and GUI services, which look up the controller through Current() on each call and
 * cope with there being none. The controller passes page work to its manager and turns the outcome
 * into bus messages; changes in the book's data come back through an observer as
 * msgMapDataChanged. One command processor serves both this manager and the linked one, so
 * RegisterMapbookProcessor does nothing until the create step has run, and the release step drops
 * the processor last.
 */
#include "places/mapbooks/B8ControlerMapbooks.h"

#include "display/layers/B8MapbookAccess.h"
#include "platform/gfx/Bitmap32.h"
#include "display/render/QBitMapImageGrid.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QCAbsManager.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "mapdata/modules/B8Modules.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/modules/QMapBook.h"
#include "places/mapbooks/B8ManagerMapbook.h"
#include "places/mapbooks/B8MapbookCommands.h"
#include "places/mapbooks/B8MapbookData.h"
#include "platform/gui/EventErrors.h"
#include "shell/controllers/B8ControlerApp.h"
#include "shell/gui/B8ControlerGUI.h"
#include "shell/settings/B8ControlerSettings.h"

namespace {

TQObserverHandler DataHandler(TB8ControlerMapbooks* owner)
{
    // The handler keeps a bare pointer to the controller, so the controller must unsubscribe
    // before it goes; AppClosing and the destructor see to that.
    return TQObserverHandler([owner](TQObservedItem*, TQObservedItem*, TQCChangeFlags) { owner->BookDataChanged(); },
                             "TB8ControlerMapbooks.BookDataChanged");
}

// The folder names end up inside the HTML of the blank page, where a folder called "A&B" or one
// with angle brackets would otherwise be read as markup.
std::string HtmlText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Searches depth first and stops at the first book whose file was found. An entry whose book was
// not found does not count, but its children are still searched if it is a folder too; a null item
// gives false.
bool AnyBookInstalled(TQCItem* item)
{
    if (auto* book = dynamic_cast<TQCMapModuleMapbook*>(item); book && book->IsBookFound())
        return true;
    if (auto* folder = dynamic_cast<TQC*>(item))
        for (int k = 0; k < folder->GetChildCount(); ++k)
            if (AnyBookInstalled(folder->GetChild(k)))
                return true;
    return false;
}

} // namespace

std::string MapbooksNotInstalledText()
{
    TQCAbsManager* manager = TQCAbsManager::AccessInstance(0);
    auto* modules = manager ? dynamic_cast<TB8ModulesRoot*>(manager->GetRoot(0)) : nullptr;
    TQC* list = modules ? modules->GetMapbookFolder() : nullptr;
    // With an empty text the manager's blank page falls back to its prompt to select a book from
    // the list.
    if (!list || AnyBookInstalled(list))
        return std::string();
    // Where the list looks: the user's data folder, then the program's.
    std::string folders;
    if (TQControlerIO* io = TQControlerIO::AccessInstance(0))
        for (const std::string& root : {io->GetUserDataFolder(), io->GetAppDataFolder()}) {
            if (root.empty())
                continue;
            // Escaped before the comparison below, so that both sides are in the same form; when
            // both roots are one folder it is named once.
            const std::string folder = HtmlText(JoinPath(root, "MapBooks"));
            if (folders.find(folder) == std::string::npos)
                folders += (folders.empty() ? "" : " or ") + folder;
        }
    return "No map books are installed. Map books (\".bmb\" files) belong in the data folder \"MapBooks\"" +
           (folders.empty() ? std::string() : " (" + folders + ")") + ".";
}

TB8ControlerMapbooks::TB8ControlerMapbooks() : Manager(std::make_unique<TB8ManagerMapbook>())
{
    // Asked anew each time a blank page is shown, so the note follows the list as it is then.
    Manager->BlankPageText = [] { return MapbooksNotInstalledText(); };
    TB8ControlerMsg::Instance()->AddNotifyHandler(
        this, {msgAppClosing}, [this](void*) { platform::RunReportingErrors([this] { AppClosing(); }); });
    // One subscription serves every book: the manager refills and empties the same data object
    // instead of replacing it.
    TQObserverManager::Instance()->Subscribe(this, Manager->GetData(), DataHandler(this), 142, true);
    Subscribed = true;
}

// The bus and the observer manager may already be gone at shutdown, so neither is created or
// assumed here. Both registrations end in the body, before the manager and its data are destroyed
// as members.
TB8ControlerMapbooks::~TB8ControlerMapbooks()
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->RemoveHandlers(this);
    if (Subscribed)
        if (TQObserverManager* observers = TQObserverManager::AccessInstance(0))
            observers->UnsubscribeAll(this);
    // Another controller may have been installed meanwhile; only this one's own entry is cleared,
    // so that Current() does not return a deleted object.
    if (TB8ControlerMapbooksBase::Instance() == this)
        TB8ControlerMapbooksBase::SetInstance(nullptr);
}

TB8ControlerMapbooks* TB8ControlerMapbooks::Current()
{
    return dynamic_cast<TB8ControlerMapbooks*>(TB8ControlerMapbooksBase::Instance());
}

TColor TB8ControlerMapbooks::GetPageColor() const { return Manager ? Manager->PageColor : 0xFFFFFF; }

// Only stored: the page in view keeps its colour, and the next blank page takes the new one.
void TB8ControlerMapbooks::SetPageColor(TColor colour)
{
    if (Manager)
        Manager->PageColor = colour;
}

// The manager owns what these return and keeps the same objects from book to book, so the pointers
// stay valid while the contents change.
TB8MapbookData* TB8ControlerMapbooks::GetBookData() const { return Manager->GetData(); }
TQBitMapImageGrid32* TB8ControlerMapbooks::GetBookIcons() const { return Manager->GetIcons(); }
std::string TB8ControlerMapbooks::GetBookName() const { return Manager->GetBookName(); }
TB8MapbookBookmarkFolder* TB8ControlerMapbooks::GetBookmarks() const { return Manager->GetBookmarks(); }
TQC* TB8ControlerMapbooks::GetBookmarkFolder() { return Manager->GetBookmarks(); }

void TB8ControlerMapbooks::SetLinkedManager(TB8ManagerMapbookBase* manager)
{
    // A manager of another class is kept but gets no processor. If none is registered yet, null is
    // copied here and RegisterMapbookProcessor fills it in later.
    LinkedManager = manager;
    if (auto* linked = dynamic_cast<TB8ManagerMapbook*>(manager))
        linked->CommandProcessor = Manager->CommandProcessor;
}

void TB8ControlerMapbooks::OpenBook(const std::string& fileName, TQCItem* module, std::string&)
{
    std::string error;
    Manager->OpenBook(fileName, module, error);
    // The manager leaves a text on each of its failures and clears it on success, so an empty text
    // means that the book opened.
    if (error.empty())
        TB8ControlerMsg::Instance()->Post(this, {msgMapbookOpened});
}

void TB8ControlerMapbooks::CloseBook()
{
    if (Manager->CloseBook())
        TB8ControlerMsg::Instance()->Post(this, {msgMapbookClosed});
}

void TB8ControlerMapbooks::ToggleBook(const std::string& path, TQCItem* module, std::string& error)
{
    Manager->ToggleBook(path, module, error);
    // An empty error alone does not tell the two apart: toggling the open book closes it without
    // an error, so the manager is asked as well.
    TB8ControlerMsg::Instance()->Post(this, {error.empty() && Manager->IsBookOpen() ? msgMapbookOpened
                                                                                    : msgMapbookClosed});
}

bool TB8ControlerMapbooks::ShowPage(const std::string& link) { return Manager->ShowPage(link); }

void TB8ControlerMapbooks::SetViewer(QTextBrowser* viewer) { Manager->SetViewer(viewer); }

void TB8ControlerMapbooks::SetOnBookmarksLoaded(TB8BookmarksLoadedEvent event)
{
    Manager->OnBookmarksLoaded = std::move(event);
}

// Called from within the manager's CloseBook and only if a book was open, so it runs before
// msgMapbookClosed is posted.
void TB8ControlerMapbooks::SetOnBookClosed(TB8BookClosedEvent event) { Manager->OnBookClosed = std::move(event); }

void TB8ControlerMapbooks::AppClosing()
{
    // Unsubscribing comes first: closing empties the book's data, and a change reported from that
    // would ask for the maps to be rendered again during shutdown.
    if (TQObserverManager* observers = TQObserverManager::AccessInstance(0))
        observers->UnsubscribeAll(this);
    // Keeps the destructor from unsubscribing a second time.
    Subscribed = false;
    Manager->CloseBook();
}

void TB8ControlerMapbooks::BookDataChanged() { TB8ControlerMsg::Instance()->Post(this, {msgMapDataChanged}); }

// ---- installation ------------------------------------------------------------

namespace {

// The drawing library's view of the open book.
class TB8MapbookAccessImpl : public TB8MapbookAccess {
public:
    TQC* GetUserIcons() override
    {
        TB8ControlerMapbooks* books = Open();
        return books ? books->GetBookData()->GetUserIcons() : nullptr;
    }
    TQC* GetMapObjects() override
    {
        TB8ControlerMapbooks* books = Open();
        return books ? books->GetBookData()->GetMapObjects() : nullptr;
    }
    TQBitMapImageGrid* GetIconSheet() override
    {
        TB8ControlerMapbooks* books = Open();
        return books ? books->GetBookIcons() : nullptr;
    }

private:
    static TB8ControlerMapbooks* Open()
    {
        TB8ControlerMapbooks* books = TB8ControlerMapbooks::Current();
        // The manager sets the name only after data and icons are loaded and clears it on closing,
        // so a book still being loaded counts as not open.
        return books && !books->GetBookName().empty() ? books : nullptr;
    }
};

TB8MapbookAccess* NewMapbookAccess() { return new TB8MapbookAccessImpl(); }

// The one command processor of the controller's and the help page's
// managers; it lives until the controller goes.
std::unique_ptr<TB8MapbookCommandStrProcessor>& SharedProcessor()
{
    static std::unique_ptr<TB8MapbookCommandStrProcessor> processor;
    return processor;
}

} // namespace

void InstallMapbooks()
{
    AppSubsystemSteps().CreateMapbooks = [] {
        // Running the step again keeps the controller already there.
        if (!TB8ControlerMapbooks::Current())
            TB8ControlerMapbooksBase::SetInstance(new TB8ControlerMapbooks());
    };
    AppSubsystemSteps().ReleaseMapbooks = [] {
        TB8ControlerMapbooks* books = TB8ControlerMapbooks::Current();
        // The manager lets go of the processor before either is destroyed.
        if (books && books->GetManager())
            books->GetManager()->CommandProcessor = nullptr;
        delete books;
        // The processor's nodes point into the book data just deleted with the controller, so it
        // cannot be kept; a later registration makes a new one.
        SharedProcessor().reset();
    };
    TB8MapbookAccess::AccessInstance(1, NewMapbookAccess);
    SetLargeMapbookIconsSource([] {
        TB8ControlerSettings* settings = TB8ControlerSettings::AccessInstance(0);
        // Read at each call, so a changed setting counts at once; without settings the icons are
        // large.
        return settings ? settings->LargeMapbookIcons : true;
    });
    TB8ManagerMapbookBase::Factory() = [] { return std::unique_ptr<TB8ManagerMapbookBase>(new TB8ManagerMapbook()); };

    TB8GuiServices& services = TB8ControlerGUI::Services();
    services.OpenMapbookFile = []() -> std::string {
        TB8ControlerMapbooks* books = TB8ControlerMapbooks::Current();
        return books ? books->GetBookName() : std::string();
    };
    // The bus handlers that call these report a failure themselves.
    services.OpenMapbook = [](const std::string& name) {
        if (TB8ControlerMapbooks* books = TB8ControlerMapbooks::Current())
            platform::RunReportingErrors([&] { books->ShowPage(name); });
    };
    services.CloseMapbook = [] {
        if (TB8ControlerMapbooks* books = TB8ControlerMapbooks::Current())
            platform::RunReportingErrors([&] { books->CloseBook(); });
    };
    services.RegisterMapbookProcessor = [] {
        TB8ControlerMapbooks* books = TB8ControlerMapbooks::Current();
        if (!books)
            return;
        auto& processor = SharedProcessor();
        // Registering again reuses the processor, so pointers the managers hold stay good, and
        // only its nodes are set afresh.
        if (!processor)
            processor = std::make_unique<TB8MapbookCommandStrProcessor>();
        processor->IconsNode = books->GetBookData()->GetUserIcons();
        processor->MapObjectsNode = books->GetBookData()->GetMapObjects();
        processor->DataRoot = books->GetBookData();
        books->GetManager()->CommandProcessor = processor.get();
        // Commands on the linked manager's pages therefore act on this controller's book data.
        if (auto* linked = dynamic_cast<TB8ManagerMapbook*>(books->GetLinkedManager()))
            linked->CommandProcessor = processor.get();
    };
}
