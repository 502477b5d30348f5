#pragma once
// The two GPX dialogs: "Import GPX file" (the file and what waypoints,
// routes and tracks become) and "Export GPX file" (the target and what each
// kind of map object becomes). Texts are Windows-1252 at this interface.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TQCItem;

// "My GPX Files" in the user's documents folder, with a trailing delimiter.
std::string MyGPXFilesFolder();
// The characters 32 to 127 of the name without " * / : < > ? \ |.
std::string ValidGPXFileName(const std::string& name);

class TB8GuiGPXImportForm : public QDialog {
public:
    TB8GuiGPXImportForm();

    QLineEdit* EditFile = nullptr;
    QPushButton* ButtonBrowse = nullptr;
    QLabel* LabelWaypoints = nullptr;
    QLabel* LabelRoutes = nullptr;
    QLabel* LabelTracks = nullptr;
    QComboBox* ComboWaypoints = nullptr;
    QComboBox* ComboRoutes = nullptr;
    QComboBox* ComboTracks = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonImport = nullptr;

    // An error box (error, OK); tests answer without a window.
    std::function<void(const std::string&)> ShowError;

    std::string GetFileName() const;
    void SetFileName(const std::string& fileName);
    // The three lists and their labels; the client height follows.
    void SetShapeChoicesVisible(bool visible);
    bool ShapeChoicesVisible() const;
    // Icons from waypoints for an icon collection; else points lines,
    // polylines and polygons. The target is kept for "&Import".
    void SetDefaultsFor(TQCItem* target);
    // Why a shown choice would bring nothing into the target (it does not
    // take that kind of map object); empty when every choice fits.
    std::string ChoiceTheTargetRefuses() const;
    // The map-object kind a list's choice stands for: 0, 3, 2, 1, 5.
    static uint8_t ImportKind(const QComboBox* list);

    void BrowseClicked();
    void ImportClicked();

private:
    TQCItem* Target = nullptr;
};

class TB8GuiGPXExportForm : public QDialog {
public:
    TB8GuiGPXExportForm();

    QLineEdit* EditFile = nullptr;
    QPushButton* ButtonBrowse = nullptr;
    QLabel* LabelPolygons = nullptr;
    QLabel* LabelPolylines = nullptr;
    QLabel* LabelPolypoints = nullptr;
    QLabel* LabelText = nullptr;
    QLabel* LabelIcons = nullptr;
    QComboBox* ComboPolygons = nullptr;
    QComboBox* ComboPolylines = nullptr;
    QComboBox* ComboPolypoints = nullptr;
    QComboBox* ComboText = nullptr;
    QComboBox* ComboIcons = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonExport = nullptr;

    std::function<void(const std::string&)> ShowError;

    std::string GetFileName() const;
    void SetFileName(const std::string& fileName);
    void SetShapeChoicesVisible(bool visible);
    bool ShapeChoicesVisible() const;
    // The GPX export type the dialog gives for a map-object kind (255 for a
    // list with nothing chosen).
    uint8_t ExportType(int kind) const;

    void BrowseClicked();
    void ExportClicked();
};
