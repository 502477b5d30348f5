/*
 * Turns the ruler line, the search results, the planned trip or the sidebar selection into a KML
 * file and has it opened. Each command gathers its points or item, sets up the shared Builder and
 * lets it build; the text arrives in Lines, from which SaveAndOpen writes the file. Builder keeps
 * its settings from one command to the next, so a command has to set what it relies on before it
 * builds. One instance lives behind AccessInstance; Install makes its menu entries, and Remove,
 * which the destructor also runs, takes them away.
 */
#include "exchange/kml/B8ControlerGoogleEarth.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <QMenu>
#include <QMessageBox>
#include <QTime>

#include <memory>

#include "display/view/B8ControlerRuler.h"
#include "exchange/kml/B8GuiGoogleSendForm.h"
#include "foundation/base/QSError.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/objects/B8Types.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8SearchResults.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/QtConvert.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/actions/QActionControler.h"
#include "shell/controllers/B8ControlerApp.h"
#include "shell/mainwindow/B8GuiMainFmBase.h"
#include "shell/sidebar/B8ControlerGUIBase.h"

namespace {

// Returned by reference so that AccessInstance and ReleaseInstance change the same owner. The
// static is made on the first call and starts empty.
std::unique_ptr<TB8ControlerGoogleEarth>& B8ControlerGoogleEarthSingleton() {
    static std::unique_ptr<TB8ControlerGoogleEarth> instance;
    return instance;
}

// Class codes of the user icon root, an icon folder and an icon collection
// (text points), and of a user text collection (stretched texts).
int ModeOf(TQCItem* item) {
    // The answer becomes the mode of BuildTreeDocument. Code 21130 gives 1, 9066 gives 2, and a
    // code not named here gives 0.
    const int16_t code = item->ClassType().GetClassCode();
    if (code == 22001 || code == 21130 || code == 21128) return 1;
    if (code == 9066) return 2;
    return 0;
}

} // namespace

TB8ControlerGoogleEarth* TB8ControlerGoogleEarth::AccessInstance(int request) {
    auto& instance = B8ControlerGoogleEarthSingleton();
    switch (request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TB8ControlerGoogleEarth>();
        return instance.get();
    // Gives up ownership without destroying the object and does not hand the pointer back, so the
    // caller must have fetched it before. The next request 1 then makes a new instance.
    case 2: instance.release(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

// Destroys the instance, whose destructor takes the menu and actions away. Does nothing when there
// is none.
void TB8ControlerGoogleEarth::ReleaseInstance() { B8ControlerGoogleEarthSingleton().reset(); }

// Hands over the access function, not an object, so no controller is made by this call.
void InstallGoogleEarthFeature() { SetFeatureAccess(TB8Feature::GoogleEarth, &TB8ControlerGoogleEarth::FeatureAccess); }

// Builder is given the address of Lines. Both are members of this object, so the pointer stays
// good as long as Builder does.
TB8ControlerGoogleEarth::TB8ControlerGoogleEarth() { Builder.SetOutput(&Lines); }

TB8ControlerGoogleEarth::~TB8ControlerGoogleEarth() { Remove(); }

TB8GuiGoogleSendForm& TB8ControlerGoogleEarth::SendForm() {
    // Made on first use and then kept, which is how colours, transparencies and sizes last from
    // one send to the next.
    if (!Form) Form = std::make_unique<TB8GuiGoogleSendForm>(QApplication::activeWindow());
    return *Form;
}

void TB8ControlerGoogleEarth::Install() {
    // Clearing first lets Install run again without leaving a second submenu or doubled actions
    // behind.
    Remove();
    TB8ControlerActionBase* actions = TB8ControlerActionBase::AccessInstance(0);
    if (!actions) return;
    // A failure of a command is reported; it never passes into the menu.
    auto guarded = [](std::function<void()> send) {
        // The command is moved into the returned handler, which outlives this call. The commands
        // hold this controller's address, so the actions must be deleted before it goes; the
        // destructor sees to that.
        return [send = std::move(send)](QAction*) { platform::RunReportingErrors(send); };
    };
    Actions[0] = actions->AddAction("Send Ruler...", -1, nullptr, 0, guarded([this] { SendRuler(); }));
    Actions[1] =
        actions->AddAction("Send Search Results...", -1, nullptr, 0, guarded([this] { SendSearchResults(); }));
    Actions[2] = actions->AddAction("Send Trip Route...", -1, nullptr, 0, guarded([this] { SendTripRoute(); }));
    Actions[3] = actions->AddAction("Send Selected User Shapes/Lines...", -1, nullptr, scShift | scCtrl | 'G',
                                    guarded([this] { SendSelectedUserShapes(); }));
    Menu = new QMenu("Google Earth");
    // The menu order is not the array order: the selected shapes (3) stand before the trip (2). An
    // action that was not made is left out.
    for (int i : {0, 1, 3, 2})
        if (Actions[i]) Menu->addAction(Actions[i]);
    // Without a main window or a Tools menu the submenu still exists and Submenu() returns it; it
    // is just not hung anywhere.
    if (TB8MainFormBase* main = TB8MainFormBase::MainForm(); main && main->ToolsMenu()) {
        Separator = main->ToolsMenu()->addSeparator();
        // QMenu::addMenu does not take ownership, so Menu stays ours to delete in Remove.
        main->ToolsMenu()->addMenu(Menu);
    }
}

void TB8ControlerGoogleEarth::Remove() {
    // Deleting null does nothing, so Remove may run before an Install or twice in a row. That
    // holds only because each pointer is set to null after its delete.
    delete Menu;
    Menu = nullptr;
    delete Separator;
    Separator = nullptr;
    // The action list forgets an action that is deleted.
    for (QAction*& a : Actions) {
        delete a;
        a = nullptr;
    }
}

// Copies the dialog's values into Builder. It runs after the dialog is accepted and before the
// document is built, so a cancelled dialog leaves Builder as it was.
void TB8ControlerGoogleEarth::TakeFormSettings() {
    TB8GuiGoogleSendForm& form = SendForm();
    Builder.Name = form.GetName();
    Builder.Description = form.GetDescription();
    Builder.LineColor = form.LineColor;
    // The dialog holds transparency in percent, Builder opacity from 0 to 255: 25 % becomes 191
    // and 40 % becomes 153.
    Builder.LineAlpha = TB8ClassKMLBuilder::TransparencyToAlpha(form.LineTransparency->value());
    Builder.LineWidth = form.LineWidth->value();
    Builder.FillColor = form.FillColor;
    Builder.FillAlpha = TB8ClassKMLBuilder::TransparencyToAlpha(form.FillTransparency->value());
    Builder.Extrude = form.Extrude->isChecked();
    Builder.Height = form.Height->value();
}

// Answers true once the file is written, even when no program opened it; false means there is no
// new file.
bool TB8ControlerGoogleEarth::SaveAndOpen(const std::string& stem) {
    std::string base = GetUserDataFolder ? GetUserDataFolder() : TQControlerIO::Instance()->GetUserDataFolder();
    if (base.empty()) return false;
    const std::string folder = AddPathDelimiter(base) + "KML";
    if (!platform::ForceDirectories(folder)) return false;
    // The plain name is taken while it is free, then numbered ones from 0: BrakonRuler.kml, then
    // BrakonRuler0.kml.
    const std::string file = MakeUniqueFileName(folder, stem, "kml", true);
    if (file.empty()) return false;
    std::string text;
    for (const std::string& line : Lines) text += line + "\n";
    if (!platform::WriteFileSafely(file, text)) return false;
    // Set only after a successful write, so a failed send leaves the name of the file before it.
    LastFile = file;
    bool opened = false;
    // A set hook replaces the GUI controller completely. With neither of them, opened stays false
    // and the user is told the path.
    if (OpenFile)
        opened = OpenFile(file);
    else if (TB8ControlerGUIBase* gui = TB8ControlerGUIBase::AccessInstance(0))
        opened = gui->OpenDocument(file);
    // Without a program for ".kml" files the user would not know the file
    // exists: say where it is.
    if (!opened)
        Inform("The KML file was saved as \"" + file +
               "\", but no program opened it. Open it in Google Earth from there.");
    return true;
}

void TB8ControlerGoogleEarth::Inform(const std::string& text) {
    if (ShowInfo)
        ShowInfo(text);
    else
        QMessageBox::information(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                                 platform::ToQ(text));
}

bool TB8ControlerGoogleEarth::SendRuler() {
    TB8GuiGoogleSendForm& form = SendForm();
    form.setWindowTitle("Send Ruler Line to Google Earth");
    form.SetName("Brakon Ruler " + (TimeText ? TimeText() : QTime::currentTime().toString("h:mm:ss").toStdString()));
    form.SetDescription("");
    if (!(ExecuteSendForm ? ExecuteSendForm(form) : form.exec() == QDialog::Accepted)) return false;
    TakeFormSettings();
    std::vector<TPoint> points;
    if (GetRulerPoints) {
        points = GetRulerPoints();
    } else if (TB8ControlerRuler* ruler = TB8ControlerRuler::AccessInstance(0)) {
        for (int32_t i = 0; i < ruler->GetCount(); ++i) points.push_back(ruler->GetPoint(i));
    }
    // The ruler's points are numbers of the projection the map renders in.
    const TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    // A missing controller or a CurrentProjection of 0 counts as NZTM.
    Builder.PointsProjection =
        projection && projection->CurrentProjection ? int(projection->CurrentProjection) : int(mpNZTM);
    // The file goes out even for a ruler of fewer than two points.
    Builder.BuildLineDocument(points.data(), int32_t(points.size()));
    // Back to NZTM, because the trip and search commands use the same Builder without setting this
    // field; their points would otherwise be read in the map's projection.
    Builder.PointsProjection = mpNZTM;
    return SaveAndOpen("BrakonRuler");
}

bool TB8ControlerGoogleEarth::SendTripRoute() {
    std::vector<TPoint> points;
    const auto& trip = GetTripPoints ? GetTripPoints : AppSubsystemSteps().GetTripPoints;
    // The planner must answer true and also deliver two points; a route of one point is refused
    // with the same message.
    if (!trip || !trip(points) || points.size() < 2) {
        Inform("Please calculate a route and try again.");
        return false;
    }
    Builder.Name = "Brakon Export";
    Builder.Description = "Solve Route";
    // Red is in the low byte, so 0x00FFFF is yellow. Alpha 200 of 255 is about 78 % opaque, and
    // the two together are written as C800FFFF.
    Builder.LineColor = Builder.FillColor = 0x00FFFF;
    Builder.LineAlpha = Builder.FillAlpha = 200;
    Builder.LineWidth = 2;
    Builder.Height = 0;
    Builder.Extrude = false;
    if (!Builder.BuildLineDocument(points.data(), int32_t(points.size()))) return false;
    return SaveAndOpen("BrakonUserObj");
}

bool TB8ControlerGoogleEarth::SendSearchResults() {
    TQCItem* item = GetSearchRoot ? GetSearchRoot() : nullptr;
    // The data access controller is asked only when no hook is set; a hook that answers null means
    // there are no results.
    if (!GetSearchRoot)
        if (TB8ControlerDataAccess* access = TB8ControlerDataAccess::AccessInstance(0)) item = access->SearchResultsRoot;
    // Null and an item of another class both give null here, and so end as an empty list of points
    // below.
    auto* root = dynamic_cast<TB8AbsSearchResultRoot*>(item);
    TQStringList names;
    const std::vector<TPoint> points = root ? GetResultLocations(root, &names) : std::vector<TPoint>();
    // The document shows two results or more.
    if (points.size() < 2) {
        Inform(points.empty() ? "There are no search results to send to Google Earth."
                              : "Google Earth is sent two search results or more; there is only one.");
        return false;
    }
    std::string info;
    // root cannot be null here: without it points is empty and the method has returned above.
    root->GetInfoText(info);
    Builder.Name = "Brakon Search Results";
    Builder.Description = root->GetDisplayName() + " (" + info + ")";
    Builder.LineColor = 0xFFFFFF;
    Builder.FillColor = 0x00FFFF;
    Builder.LineAlpha = Builder.FillAlpha = 255;
    Builder.LineWidth = 1;
    Builder.Height = 100;
    Builder.Extrude = true;
    if (!Builder.BuildPointsDocument(points.data(), int32_t(points.size()), names)) return false;
    return SaveAndOpen("BrakonUserObj");
}

bool TB8ControlerGoogleEarth::SendSelectedUserShapes() {
    TQCItem* item = nullptr;
    if (GetSelection)
        item = GetSelection();
    else if (TB8ControlerGUIBase* gui = TB8ControlerGUIBase::AccessInstance(0))
        item = gui->GetSelection(apCurrent);
    if (!item) {
        Inform("Select the user shapes, lines or icons to send in the sidebar first.");
        return false;
    }
    Builder.Name = "Brakon User Data Export";
    Builder.Description.clear();
    Builder.LineColor = 0;
    Builder.FillColor = 0xFFFFFF;
    Builder.LineAlpha = Builder.FillAlpha = 255;
    Builder.LineWidth = 1;
    Builder.Height = 0;
    Builder.Extrude = false;
    // The last argument scales a layer's own opacity: 200 x 0.65 = 130. A result of zero or less
    // means nothing in the item could be sent, and no file is written.
    if (Builder.BuildTreeDocument(item, ModeOf(item), 0.65) <= 0) {
        Inform("\"" + item->GetDisplayName() +
               "\" holds nothing Google Earth is sent: shapes and lines of two points or more, points, icons and "
               "texts.");
        return false;
    }
    return SaveAndOpen("BrakonUserObj");
}
