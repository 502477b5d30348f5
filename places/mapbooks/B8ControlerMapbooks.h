#pragma once
// The map-book controller: the application's owner of the one book the
// user opens from the sidebar. It wraps a page manager, tells the program
// on the bus when a book opens or closes, re-renders the maps when the
// book's data changes and closes the book when the application closes.
#include <memory>
#include <string>

#include "shell/sidebar/pages/B8SidebarPageServices.h"

class TB8ManagerMapbook;
class TB8MapbookData;
class TB8MapbookBookmarkFolder;
class TQBitMapImageGrid32;

class TB8ControlerMapbooks : public TB8ControlerMapbooksBase {
public:
    TB8ControlerMapbooks();
    ~TB8ControlerMapbooks() override;
    TB8ControlerMapbooks(const TB8ControlerMapbooks&) = delete;
    TB8ControlerMapbooks& operator=(const TB8ControlerMapbooks&) = delete;

    // The installed controller when it is one of these.
    static TB8ControlerMapbooks* Current();

    TColor GetPageColor() const;
    void SetPageColor(TColor colour);
    TB8ManagerMapbook* GetManager() const { return Manager.get(); }
    TB8MapbookData* GetBookData() const;
    TQBitMapImageGrid32* GetBookIcons() const;
    std::string GetBookName() const;
    TB8ManagerMapbookBase* GetLinkedManager() const { return LinkedManager; }
    // Keeps it (not owned); it shares this manager's command processor.
    void SetLinkedManager(TB8ManagerMapbookBase* manager);
    // Posts msgMapbookOpened when it opened; the caller's text is not touched.
    void OpenBook(const std::string& fileName, TQCItem* module, std::string& errorText);
    // Posts msgMapbookClosed when a book was open.
    void CloseBook();
    bool ShowPage(const std::string& link);
    TB8MapbookBookmarkFolder* GetBookmarks() const;

    // The message bus's msgAppClosing: closes the book without a message.
    void AppClosing();
    // Any change to the book's icons and map objects re-renders the maps.
    void BookDataChanged();

    // ---- the shell's face
    TQC* GetBookmarkFolder() override;
    // Posts msgMapbookOpened when a book is open afterwards, else msgMapbookClosed.
    void ToggleBook(const std::string& path, TQCItem* module, std::string& error) override;
    void SetOnBookmarksLoaded(TB8BookmarksLoadedEvent event) override;
    void SetOnBookClosed(TB8BookClosedEvent event) override;
    void SetPageColour(TColor colour) override { SetPageColor(colour); }
    void SetViewer(QTextBrowser* viewer) override;
    void SetHelpManager(TB8ManagerMapbookBase* manager) override { SetLinkedManager(manager); }

private:
    std::unique_ptr<TB8ManagerMapbook> Manager;
    TB8ManagerMapbookBase* LinkedManager = nullptr;
    bool Subscribed = false;
};

// The map-books page's note where the list holds no installed book: the
// data folder "MapBooks" the books belong in; empty while a book is listed
// (or no list is loaded).
std::string MapbooksNotInstalledText();

// Makes the controller and installs it, with the GUI controller's map-book
// services, the drawing library's access to the open book, the setting
// "Large Mapbook Icons" and the help page's manager factory.
void InstallMapbooks();
