#pragma once
// The Google Earth feature: four commands that send the ruler line, the
// search results, the planned trip or the selected user data as a KML
// document, written under the user data folder's "KML" folder (a fresh
// numbered name when the plain one is taken) and opened as a document.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exchange/kml/B8ClassKMLBuilder.h"
#include "shell/controllers/B8ControlerExport.h"

class QAction;
class QMenu;
class TQCItem;
class TB8GuiGoogleSendForm;

class TB8ControlerGoogleEarth : public TB8FeatureControler {
public:
    // 0 the instance or none, 1 made on first use, 2 forget (the caller
    // frees it); others raise "Illegal request %d in AccessInstance".
    static TB8ControlerGoogleEarth* AccessInstance(int request);
    static TB8ControlerGoogleEarth* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    static TB8FeatureControler* FeatureAccess(int request) { return AccessInstance(request); }

    TB8ControlerGoogleEarth();
    ~TB8ControlerGoogleEarth() override;

    // The four actions and, in the Tools menu, a separator and the "Google
    // Earth" submenu.
    void Install() override;
    void Remove() override;

    // Each answers whether a file was written (and handed to the opener).
    // The user is told where the file is when no program opens it, and why
    // nothing was sent when there is nothing to send.
    bool SendRuler();
    bool SendSearchResults();
    bool SendTripRoute();
    bool SendSelectedUserShapes();

    TB8GuiGoogleSendForm& SendForm();
    QMenu* Submenu() const { return Menu; }

    // Hooks; tests answer them without windows. Empty ones take the
    // program's own (the modal dialog, an information box, the sidebar
    // selection, the ruler, the search results root, the trip planner, the
    // user data folder, the GUI controller's document opener).
    std::function<bool(TB8GuiGoogleSendForm&)> ExecuteSendForm;
    std::function<void(const std::string&)> ShowInfo;
    std::function<TQCItem*()> GetSelection;
    std::function<std::vector<TPoint>()> GetRulerPoints;
    std::function<TQCItem*()> GetSearchRoot;
    std::function<bool(std::vector<TPoint>&)> GetTripPoints;
    std::function<std::string()> GetUserDataFolder;
    std::function<bool(const std::string&)> OpenFile;
    // The clock text of the ruler's default name ("h:mm:ss").
    std::function<std::string()> TimeText;

    TB8ClassKMLBuilder Builder;
    TQStringList Lines;
    std::string LastFile; // the file written last

private:
    std::unique_ptr<TB8GuiGoogleSendForm> Form;
    QMenu* Menu = nullptr;
    QAction* Separator = nullptr;
    QAction* Actions[4] = {};

    bool SaveAndOpen(const std::string& stem);
    void Inform(const std::string& text);
    void TakeFormSettings();
};

// Sets the feature's access function (the program's start-up).
void InstallGoogleEarthFeature();
