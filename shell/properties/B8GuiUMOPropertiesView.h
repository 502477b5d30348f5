#pragma once
// The panel below the "My Data" tree: the style pickers of the selected
// user collection, user folder or GPS track, and for icon collections the
// icons' notes and linked files on two more pages.
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "shell/properties/B8ExtStylePicker.h"
#include "shell/properties/B8TextPickers.h"

class QStackedWidget;
class QTabBar;
class QPlainTextEdit;
class QListWidget;
class QMenu;
class QAction;
class TQObservedItem;

class TB8GuiUMOPropertiesView : public TB8GuiPropertiesView {
public:
    explicit TB8GuiUMOPropertiesView(QWidget* owner = nullptr);
    ~TB8GuiUMOPropertiesView() override;

    void SetTarget(TQCItem* item, int objectIndex) override;
    void OnMapScale(void* sender, double scale) override;

    void SetTextureSheet(const std::vector<QImage>* sheet) { FillPicker->SetTextureSheet(sheet); }
    void SetIconImages(platform::TImageList* list) { TextPicker->SetImageList(list); }

    B8LineStylePicker* LinePicker;
    B8TexturedFillStylePicker* FillPicker;
    B8TextStyleSizeRotationPicker* TextPicker;
    B8ExtStylePicker* ExtPicker;
};

// Whether a linked file may be handed to the desktop to open: executables
// and launcher files are not, so a shared folder cannot run a program on a
// double click. Answers the reason when not.
bool IsLinkedFileSafeToOpen(const std::string& path, std::string& reason);

class TB8ManagerUMOProperties {
public:
    TB8ManagerUMOProperties();
    ~TB8ManagerUMOProperties();

    void Build(QStackedWidget* notebook, QTabBar* tabs, uint32_t background);
    void Commit();
    void ShowItem(TQCItem* item, int objectIndex);
    void Detach();

    // Message boxes and the open dialog; none: nothing is asked and nothing
    // removed or added.
    void SetDialogService(TQDialogService* service);
    // Hands a file to the desktop; default: the desktop's opener.
    std::function<void(const std::string& path)> Opener;

    // File-list commands on the selected entries.
    void OpenSelectedFile();
    void DeleteSelectedFiles();
    void AddFileLink();

    TQCItem* Target() const { return TargetItem; }
    int ObjectIndex() const { return Index; }
    TB8GuiUMOPropertiesView* View() const { return ViewWidget; }
    QPlainTextEdit* Notes() const { return Memo; }
    QListWidget* Files() const { return FileList; }
    bool NotesModified() const { return NotesChanged; }
    bool FilesModified() const { return FilesChanged; }
    int FileScrollRange() const { return ScrollRange; }

private:
    void SetTargetItem(TQCItem* item);
    void OnTargetChanged(TQObservedItem* item, TQObservedItem* origin, uint32_t flags);
    void UpdateScrollRange(const std::string& name);

    bool Built = false;
    QStackedWidget* Notebook = nullptr;
    QTabBar* Tabs = nullptr;
    TQCItem* TargetItem = nullptr;
    int Index = -1;
    QPointer<TB8GuiUMOPropertiesView> ViewWidget; // owned until parented
    QPlainTextEdit* Memo = nullptr;
    QListWidget* FileList = nullptr;
    int IconPage = 0;
    bool NotesChanged = false;
    bool FilesChanged = false;
    bool Loading = false;
    QMenu* FileMenu = nullptr;
    QAction* OpenAction = nullptr;
    QAction* DeleteAction = nullptr;
    TQDialogService* Dialogs = nullptr;
    int ScrollRange = 0;
};
