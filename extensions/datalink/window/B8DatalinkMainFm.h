#pragma once
// The data-link window: one linked workbook with its menus and formatting
// tool bar, the workbook commands (a ".dlw" workbook beside its ".dlc" link
// file), Excel import and export, and the two user-object commands. The
// data-link controller makes it on first use and reaches it only through
// TBNDataLinkGUI; closing it only hides it.
#include <QImage>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "extensions/datalink/B8DataLinkQuerySave.h"
#include "extensions/datalink/B8DataLinkTypes.h"
#include "platform/sheet/Workbook.h"

class QAction;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QTabBar;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class TQCItem;
class TB8DataLinkCfgSettingsForm;

class TB8DataLinkMainForm : public QMainWindow,
                            public TBNDataLinkGUI,
                            public TBNDataLinkProjectHost,
                            public platform::sheet::WorkbookListener {
public:
    static constexpr const char* kNewWorkbook = "New Workbook";
    static constexpr const char* kClipboardFormat = "application/x-brakon-datalink-cells";
    // The mark of a copy the book itself remembers (see CopyMark).
    static constexpr const char* kBookCopyFormat = "application/x-brakon-datalink-book-copy";

    explicit TB8DataLinkMainForm(QWidget* parent = nullptr);
    ~TB8DataLinkMainForm() override;

    // TBNDataLinkGUI
    TBNDataLinkSheetCfg* GetActiveLinkCfg() override;
    std::string GetProjectFile() override { return ProjectFile; }
    void SetProjectFile(const std::string& name) override;
    TBNLinkSpreadSheetBook* GetBook() override { return LinkBook; }
    TQBitMapImageList* GetOverlayImages() override { return OverlayImages.get(); }
    bool IsModified() override;
    void SetModified(bool flag) override;
    void LoadSettings() override;
    void SaveSettings() override;
    void Refresh() override;
    void NewWorkbook(const std::string& name, bool ask) override;
    void ImportWorkbook(const std::string& fileName, bool append) override;
    TQMsgResult QuerySave(bool askName, bool askQuestion, bool force, bool allowCancel) override;
    void Show() override;
    void Close() override;

    // TBNDataLinkProjectHost
    bool SaveProject(const std::string& fileName) override;
    bool AcceptSaveLosses(const std::string& fileName) override;
    bool AskProjectName(std::string& fileName) override;
    void SuspendStayOnTop(bool suspended) override;

    bool OpenProject(const std::string& fileName);
    platform::sheet::Workbook& Book();
    std::string CaptionText() const;

    // Commands (the actions call these).
    void LoadWorkbookCommand();
    void SaveAsCommand();
    void ImportExcelCommand();
    void ExportExcelCommand();
    void ImportFromUserObjectCommand();
    void ExportToUserObjectCommand();
    void Cut();
    void Copy();
    void Paste();
    void SelectAll();
    void InsertRows();
    void InsertColumns();
    void InsertSheet();
    void DeleteRows();
    void DeleteColumns();
    void DeleteSheet();
    void ClearSheet();
    void ClearRows();
    void ClearColumns();
    void MergeCells();
    void SplitCells();
    void SetAlignment(platform::sheet::HAlign align);
    void SetFontStyle(int which, bool on); // 0 bold, 1 italic, 2 underline
    void SetFontName(const std::string& name);
    // Applies the size box's text when it is an integer (after trimming).
    bool ApplySizeText(const std::string& text);
    // Preset 0..11 of the "Borders" drop-down.
    void ApplyBorderPreset(int preset);
    void ShowSettings();
    void FormatCells();
    void SetStayOnTop(bool on);
    void SetTextBarVisible(bool on);
    // Brings the actions' enabled states and the tool bar up to date.
    void UpdateActions();
    void SelectionChanged();
    // Goes to the cell or range typed into the name box; a text that names
    // none is said and the box shows the selection again.
    void GoToNameBoxAddress();
    // The name box's drop-down made anew from the book's names.
    void FillNameList();
    // Asks a new name for the sheet until the book takes it or the user
    // cancels; each refusal is shown with the book's reason.
    void RenameSheetCommand(int sheet);
    // After a dialog of this window: the window active, the keys to the grid.
    void ReturnToGrid();
    // A long calculation goes on in slices of this many milliseconds between
    // the window's events (50 unless set).
    void SetCalculationSliceMs(int ms);
    // Stops the calculation under way (Esc, the Stop button): what it has
    // not computed shows #CALC!.
    void StopCalculationCommand();
    // Calculate Now (F9): every formula of the book is computed again.
    void CalculateNowCommand();

    void WorkbookChanged(const platform::sheet::WorkbookChange& change) override;

    // The actions, by the names the menus use.
    QAction *ActionNewWorkbook, *ActionFileLoadWorkbook, *ActionFileSaveWorkbook, *ActionFileSaveAs,
        *ActionFileImportExcel, *ActionFileExportExcel, *ActionFileImportFromSelectUserObj,
        *ActionFileExportToSelectedUserObj, *ActionClose, *ActionCut, *ActionCopy, *ActionPaste,
        *ActionSelectAll, *actUndo, *actRedo, *ActionInsertRow, *ActionInsertColumn, *ActionInsertSheet,
        *ActionDeleteRows, *ActionDeleteColumns, *ActionDeleteSheet, *ActionClearSheet, *ActionClearRows,
        *ActionClearCols, *actFormatCells, *actMergeCells, *actSplitCells, *actCellLeftAlign, *actCellCenterAlign,
        *actCellRightAlign, *actBold, *actItalic, *actUnderline, *ActionToolbar, *ActionTextbar, *ActionStayOnTop, *ActionCalculateNow;
    QMenu* FileMenu = nullptr;
    QMenu* EditMenu = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* CellMenu = nullptr;
    QMenu* BordersMenu = nullptr;
    QToolBar* Formatting = nullptr;
    QFontComboBox* FontBox = nullptr;
    QComboBox* SizeBox = nullptr;
    QToolButton* BordersButton = nullptr;
    QTabBar* SheetTabs = nullptr;
    QWidget* TextBar = nullptr;
    // Above the cells while the book's last calculation stopped short: how
    // many formulas were not computed, and why.
    QLabel* StoppedBar = nullptr;
    // Above the cells while a calculation goes on: its progress, and the
    // button that stops it.
    QWidget* CalculatingBar = nullptr;
    QLabel* CalculatingText = nullptr;
    QPushButton* StopButton = nullptr;
    // The name box: shows the selection, takes an address or a defined name
    // to go to; the button beside it drops down the names the active sheet
    // sees (its own and the book's), each going to its cells.
    QLineEdit* RefPanel = nullptr;
    QToolButton* NameList = nullptr;
    // The sheet tabs' right-click menu: "Rename Sheet...".
    QMenu* TabMenu = nullptr;
    QAction* ActionRenameSheet = nullptr;
    QLineEdit* TextEdit = nullptr;

    // Questions, messages and the colour dialog (none: the application's).
    TQDialogService* Dialogs = nullptr;
    // The item selected in the sidebar (none set: the sidebar's).
    std::function<TQCItem*()> SelectedItem;
    // Runs the settings dialog modally; answers whether OK was chosen.
    std::function<bool(TB8DataLinkCfgSettingsForm&)> RunSettings;
    bool StayOnTop = true;
    // Asks a sheet's new name, starting from `name`; false on cancel (none
    // set: a dialog).
    std::function<bool(std::string& name)> AskSheetName;
    // The rectangle last copied or cut here (left, top, right, bottom).
    TRect LastCopied{-1, -1, -1, -1};
    // The cells the last paste wrote, as told to the cache.
    TRect LastPasted{-1, -1, -1, -1};
    // Lines of the last paste taken apart into fields (a refusal by count
    // comes before any).
    std::size_t PasteLinesRead = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TQDialogService* DialogsOrApp() const;
    // Yes/No question; true on Yes only.
    bool Confirm(const std::string& text);
    // What the file `fileName` would not keep of the book asked about
    // before it is written: false when the user says No. What was asked is
    // kept in LossesAsked (not told again after the save).
    bool AskSaveLosses(const std::string& fileName);
    std::string LossesAsked;
    void Message(const std::string& text, TQMsgKind kind);
    // Runs a slot's work; an error it raises is shown instead of leaving the slot.
    void Guarded(const std::function<void()>& handler);
    void MakeActions();
    void MakeMenus();
    void MakeToolBar();
    void MakeRoleImages();
    void RenewCaption();
    void RenewStoppedBar();
    void RenewCalculatingBar();
    // The book asks for the next slice of its calculation: one is posted to
    // the window's event loop (once).
    void ScheduleSlice();
    void NextSlice();
    // Runs the calculation under way to its end (before the book is written).
    void FinishCalculation();
    // Waits in the event loop for the calculation under way to end (or be
    // stopped), the reason in the status bar; the window answers meanwhile.
    void WaitForCalculation(const std::string& reason);
    // After a save or an export: says so when the file holds formulas that
    // were not computed.
    void NoteStoppedInFile(const std::string& fileName);
    void RenewSheetTabs();
    // The text bar and the reference panel from the selection's top-left cell.
    void RenewTextBar();
    // What the text bar shows for the cell at the range's top-left corner:
    // its edit text, in braces for a cell of an array formula.
    std::string TextBarText(const platform::sheet::CellRange& r);
    // Tells why a change of the range is refused (it holds part of an
    // array formula); false when it may go ahead.
    bool RefusedForArray(const platform::sheet::CellRange& range);
    platform::sheet::CellRange SelectionRange() const;
    // Runs `change` inside one book update over every selected cell.
    void ForSelection(const std::function<void(platform::sheet::CellStyle&)>& change);
    void PasteCells(const std::string& ours, const std::string& text);
    // Copies (or cuts) the selection into the clipboard and the book.
    void CopyRange(bool cut);
    // Pastes the cells the book remembers at the selection.
    void PasteBookCells(int from, const platform::sheet::CellRange& source, bool cut);
    void ApplyTopOfStack();

    TBNLinkSpreadSheetBook* LinkBook = nullptr;
    std::string ProjectFile = kNewWorkbook;
    bool Guard = false;
    // True while the text bar writes what the user types into its cell.
    bool BarWriting = false;
    bool TopSuspended = false;
    int SuspendDepth = 0;  // dialogs open that suspended the top
    // The widget that had the keys when this window opened a dialog.
    QPointer<QWidget> KeysBeforeDialog;
    // This window asked the desktop for the keys back after a dialog and
    // has not had them yet: a dialog opened meanwhile (a second question
    // right after the first) is still this window's.
    bool KeysAsked = false;
    // Set while a save or an export waits for the calculation: its message
    // stays in the status bar.
    bool WaitingToSave = false;
    std::string EditTextAtFocus;
    // What the stopped bar says now (renewed only when the count or the
    // reason changes).
    std::size_t ShownStopped = 0;
    bool ShownUserStop = false;
    // The formulas were stopped by the user (not by the limit of work).
    bool UserStopped = false;
    bool SlicePosted = false;
    bool JustSaved = false;
    // Marks the clipboard's cells as this book's last copy or cut, so that a
    // paste of them is the book's own (references move, a cut moves).
    std::string CopyMark;
    int TabMenuSheet = -1;
    std::vector<QImage> RoleImages;
    std::unique_ptr<TQBitMapImageList> OverlayImages;
};

// Sets the data-link controller's window maker: called from the program's
// entry point.
void InstallDataLinkWindow();
