/*
 * Builds the import and export GPX dialogs at fixed pixel positions and turns their list choices
 * into the numbers the reader and writer work with. No GPX is read or written here: a dialog ends
 * accepted or rejected, and its file name and choices are then asked for. An import form wants
 * SetDefaultsFor before it is shown, because its lists start with nothing chosen and the kept
 * target decides which choices pass at "&Import". The position of an entry in a list carries its
 * meaning, so the item texts, the default indexes and the mapping functions have to change
 * together.
 */
#include "exchange/gpx/B8GuiGPXForms.h"
#include "platform/gui/QtConvert.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "exchange/gpx/B8GPXReader.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/files/QFileUtils.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/SpecialFolders.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/FileDialog.h"

namespace {

using platform::ToQ;
using platform::FromQ;

// Default for ShowError in both forms. The active window becomes the parent, so the box is modal
// to the dialog the user is working in.
void ErrorBox(const std::string& text)
{
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), ToQ(text));
}

// The parent owns the label, as it does the widgets of the two helpers below. No layout sizes the
// children, hence adjustSize to fit the text.
QLabel* AddLabel(QWidget* parent, const char* text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QComboBox* AddList(QWidget* parent, const std::vector<const char*>& items, int x, int y, int width)
{
    auto* list = new QComboBox(parent);
    for (const char* item : items)
        list->addItem(item);
    // Qt selects the first entry when items are added to an empty list; -1 takes that back, so a
    // list shows nothing until a default is set.
    list->setCurrentIndex(-1);
    list->setGeometry(x, y, width, 21);
    return list;
}

QPushButton* AddButton(QWidget* parent, const char* text, int x, int y, int width)
{
    auto* button = new QPushButton(text, parent);
    button->setGeometry(x, y, width, 25);
    return button;
}

} // namespace

// Only puts the path together; the export form is what creates the folder. The trailing "/" lets a
// file name be appended directly and lets ExportClicked tell the bare folder from a file.
std::string MyGPXFilesFolder()
{
    return platform::SpecialFolder(2, false) + "/My GPX Files/";
}

std::string ValidGPXFileName(const std::string& name)
{
    return FileNameFromText(name);
}

// ---- import --------------------------------------------------------------------

TB8GuiGPXImportForm::TB8GuiGPXImportForm()
{
    setWindowTitle("Import GPX file");
    setObjectName("GPXImportForm");
    // The order is bound to kKinds in ImportKind and to the indexes set in SetDefaultsFor.
    const std::vector<const char*> kinds = {"Do not import", "Polypoint", "Polylines", "Polygons", "Icons"};
    AddLabel(this, "GPX File", 8, 12);
    EditFile = new QLineEdit(this);
    EditFile->setGeometry(132, 8, 224, 21);
    ButtonBrowse = AddButton(this, "...", 362, 6, 26);
    LabelWaypoints = AddLabel(this, "Import Waypoints As", 8, 40);
    ComboWaypoints = AddList(this, kinds, 132, 36, 160);
    LabelRoutes = AddLabel(this, "Import Routes As", 8, 64);
    ComboRoutes = AddList(this, kinds, 132, 60, 160);
    LabelTracks = AddLabel(this, "Import Tracks As", 8, 88);
    ComboTracks = AddList(this, kinds, 132, 84, 160);
    ButtonCancel = AddButton(this, "&Cancel", 232, 110, 75);
    ButtonImport = AddButton(this, "&Import", 313, 110, 75);
    ButtonImport->setDefault(true);
    ShowError = ErrorBox;
    // The clicks run inside RunReportingErrors because an exception must not travel through Qt's
    // event loop.
    connect(ButtonBrowse, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { BrowseClicked(); }); });
    connect(ButtonImport, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { ImportClicked(); }); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });
    setFixedSize(396, 143);
}

std::string TB8GuiGPXImportForm::GetFileName() const { return FromQ(EditFile->text()); }
void TB8GuiGPXImportForm::SetFileName(const std::string& fileName) { EditFile->setText(ToQ(fileName)); }

void TB8GuiGPXImportForm::SetShapeChoicesVisible(bool visible)
{
    for (QWidget* w : std::initializer_list<QWidget*>{LabelWaypoints, LabelRoutes, LabelTracks, ComboWaypoints,
                                                      ComboRoutes, ComboTracks})
        w->setVisible(visible);
    // The buttons stay 33 above the bottom edge: 143 - 33 = 110, the place the constructor gives
    // them, and 67 - 33 = 34, just below the file row, which ends at 29.
    const int height = visible ? 143 : 67;
    ButtonCancel->move(ButtonCancel->x(), height - 33);
    ButtonImport->move(ButtonImport->x(), height - 33);
    setFixedSize(396, height);
}

// Asks isHidden rather than isVisible: before the dialog is shown its children are not visible,
// yet they count as hidden only after setVisible(false). One list answers for the whole group,
// since they are switched together.
bool TB8GuiGPXImportForm::ShapeChoicesVisible() const { return !ComboWaypoints->isHidden(); }

// The target is kept as a plain pointer and not owned; it has to stay alive while the form may
// still check choices against it. A null target fails the cast and gets the map-object defaults.
void TB8GuiGPXImportForm::SetDefaultsFor(TQCItem* target)
{
    Target = target;
    if (dynamic_cast<TB8UserIcon*>(target)) {
        ComboWaypoints->setCurrentIndex(4);
        ComboRoutes->setCurrentIndex(0);
        ComboTracks->setCurrentIndex(0);
    } else {
        ComboWaypoints->setCurrentIndex(1);
        ComboRoutes->setCurrentIndex(2);
        ComboTracks->setCurrentIndex(3);
    }
}

uint8_t TB8GuiGPXImportForm::ImportKind(const QComboBox* list)
{
    // Indexed by list position: "Polypoint" is entry 1 and gives kind 3, "Polygons" is entry 3 and
    // gives kind 1. An empty list choice (-1) or a null list gives 0, the same as "Do not import".
    static const uint8_t kKinds[] = {0, 3, 2, 1, 5};
    const int i = list ? list->currentIndex() : -1;
    return i >= 0 && i < 5 ? kKinds[i] : 0;
}

void TB8GuiGPXImportForm::BrowseClicked()
{
    platform::FileDialogSpec spec;
    spec.Title = "Select GPX File";
    spec.Filter = "GPX files|*.gpx";
    spec.DefaultExt = "gpx";
    spec.Options = platform::fdoFileMustExist | platform::fdoPathMustExist;
    const std::string current = GetFileName();
    if (!current.empty()) {
        spec.FileName = current;
    } else {
        // The import side does not create "My GPX Files"; when it is absent, browsing starts in
        // its parent folder.
        const std::string folder = MyGPXFilesFolder();
        spec.InitialFolder = platform::DirectoryExists(folder) ? folder : platform::SpecialFolder(2, false);
    }
    if (platform::RunFileDialog(spec, this))
        SetFileName(spec.FileName);
}

// Checks waypoints, routes and tracks in that order and reports the first misfit, so a second one
// appears at the next "&Import". Hidden lists are not checked, as the user could not correct them.
std::string TB8GuiGPXImportForm::ChoiceTheTargetRefuses() const
{
    if (!Target || !ShapeChoicesVisible())
        return {};
    const std::pair<const QComboBox*, const char*> lists[] = {
        {ComboWaypoints, "waypoints"}, {ComboRoutes, "routes"}, {ComboTracks, "tracks"}};
    for (const auto& [list, what] : lists) {
        const uint8_t kind = ImportKind(list);
        if (kind == 0 || GPXTargetTakesKind(Target, kind))
            continue;
        const std::string choice = FromQ(list->currentText());
        // The text layer is tested first because it gets the same answer whatever kind was chosen,
        // icons included.
        if (dynamic_cast<TB8UserTextQMO*>(Target))
            return "A text layer takes no GPX data: choose \"Do not import\" for the " + std::string(what) + ".";
        if (kind == mokTextPoint)
            return "Icons go into an icon layer: this map-object layer takes polypoints, polylines and polygons. "
                   "Choose one of those for the " +
                   std::string(what) + ", or import into an icon layer.";
        // Reached with a shape kind, such as routes as "Polypoint" (kind 3) into an icon layer.
        return "An icon layer takes icons only: choose \"Icons\" or \"Do not import\" for the " + std::string(what) +
               " (not \"" + choice + "\").";
    }
    return {};
}

// Accepts only when both checks pass; otherwise the dialog stays open with its entries, ready for
// another try.
void TB8GuiGPXImportForm::ImportClicked()
{
    if (!platform::FileExists(GetFileName())) {
        ShowError("Please select an existing GPX file and try again.");
        return;
    }
    // A choice the target does not take would import nothing and say nothing.
    const std::string refused = ChoiceTheTargetRefuses();
    if (!refused.empty()) {
        ShowError(refused);
        return;
    }
    accept();
}

// ---- export --------------------------------------------------------------------

TB8GuiGPXExportForm::TB8GuiGPXExportForm()
{
    setWindowTitle("Export GPX file");
    setObjectName("GPXExportForm");
    // The positions 0 to 5 equal the values of TB8GPXExportType, which is why ExportType can
    // return them unchanged.
    const std::vector<const char*> shapes = {"Waypoints", "Routes", "Tracks", "Polylines (GPX Extension)",
                                             "Polygons (GPX Extension)", "Not exported"};
    // In this short list "Not exported" is position 1, not 5, so its position is no export type
    // and must be translated.
    const std::vector<const char*> points = {"Waypoints", "Not exported"};
    AddLabel(this, "GPX File", 8, 12);
    EditFile = new QLineEdit(this);
    EditFile->setGeometry(132, 8, 221, 21);
    ButtonBrowse = AddButton(this, "...", 359, 6, 26);
    LabelPolygons = AddLabel(this, "Export Polygons As", 8, 40);
    ComboPolygons = AddList(this, shapes, 132, 36, 200);
    LabelPolylines = AddLabel(this, "Export Polylines As", 8, 64);
    ComboPolylines = AddList(this, shapes, 132, 60, 200);
    LabelPolypoints = AddLabel(this, "Export Polypoints As", 8, 88);
    ComboPolypoints = AddList(this, shapes, 132, 84, 200);
    LabelText = AddLabel(this, "Export Text As", 8, 112);
    ComboText = AddList(this, points, 132, 108, 200);
    LabelIcons = AddLabel(this, "Export Icons As", 8, 136);
    ComboIcons = AddList(this, points, 132, 132, 200);
    // Defaults: polygons as tracks, polylines as routes, polypoints and icons as waypoints, text
    // not exported.
    ComboPolygons->setCurrentIndex(2);
    ComboPolylines->setCurrentIndex(1);
    ComboPolypoints->setCurrentIndex(0);
    ComboText->setCurrentIndex(1);
    ComboIcons->setCurrentIndex(0);
    ButtonCancel = AddButton(this, "&Cancel", 229, 162, 75);
    ButtonExport = AddButton(this, "&Export", 310, 162, 75);
    ButtonExport->setDefault(true);
    ShowError = ErrorBox;
    // Constructing the form already creates the folder on disk. The bare folder is a starting
    // point for the name and is refused by ExportClicked until a file name follows.
    const std::string folder = MyGPXFilesFolder();
    platform::ForceDirectories(folder);
    SetFileName(folder);
    connect(ButtonBrowse, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { BrowseClicked(); }); });
    connect(ButtonExport, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { ExportClicked(); }); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });
    setFixedSize(393, 195);
}

std::string TB8GuiGPXExportForm::GetFileName() const { return FromQ(EditFile->text()); }
void TB8GuiGPXExportForm::SetFileName(const std::string& fileName) { EditFile->setText(ToQ(fileName)); }

void TB8GuiGPXExportForm::SetShapeChoicesVisible(bool visible)
{
    for (QWidget* w : std::initializer_list<QWidget*>{LabelPolygons, LabelPolylines, LabelPolypoints, LabelText,
                                                      LabelIcons, ComboPolygons, ComboPolylines, ComboPolypoints,
                                                      ComboText, ComboIcons})
        w->setVisible(visible);
    // Same arithmetic as in the import form: 195 - 33 = 162 is the constructor's button row.
    const int height = visible ? 195 : 67;
    ButtonCancel->move(ButtonCancel->x(), height - 33);
    ButtonExport->move(ButtonExport->x(), height - 33);
    setFixedSize(393, height);
}

bool TB8GuiGPXExportForm::ShapeChoicesVisible() const { return !ComboPolygons->isHidden(); }

uint8_t TB8GuiGPXExportForm::ExportType(int kind) const
{
    auto position = [](const QComboBox* list) -> uint8_t {
        const int i = list->currentIndex();
        // 255 keeps "nothing chosen" apart from the valid types 0 to 5.
        return i < 0 ? 255 : static_cast<uint8_t>(i);
    };
    switch (kind) {
    case 1: return position(ComboPolygons);
    case 2: return position(ComboPolylines);
    case 3: return position(ComboPolypoints);
    // The text list is shown but text objects without an icon are never
    // written: kind 5 follows the icon list.
    case 5: return ComboIcons->currentIndex() == 0 ? 0 : 5;
    default: return 5;
    }
}

void TB8GuiGPXExportForm::BrowseClicked()
{
    platform::FileDialogSpec spec;
    spec.Save = true;
    spec.Title = "Choose GPX Filename";
    spec.Filter = "GPX Files|*.gpx";
    spec.DefaultExt = "gpx";
    // Unlike the import, the file itself need not exist, only its folder.
    spec.Options = platform::fdoPathMustExist;
    spec.FileName = GetFileName();
    if (platform::RunFileDialog(spec, this))
        SetFileName(spec.FileName);
}

// Checks the name alone; an existing file is accepted here without a question. Surrounding blanks
// do not count in the check.
void TB8GuiGPXExportForm::ExportClicked()
{
    const std::string target = TrimBlanks(GetFileName());
    const std::string folder = ExtractFilePath(target);
    // A bare folder (the proposed "My GPX Files/") is no file name.
    const bool named = !target.empty() && !platform::IsPathDelimiter(target.back());
    // A name without a folder part is refused too, so accepted targets do not depend on the
    // current directory.
    if (named && !folder.empty() && platform::DirectoryExists(folder))
        accept();
    else
        ShowError("Please provide a valid GPX filename to export to.");
}
