/*
 * Keeps cell texts in a map and stands in for the data-link window, so linking, saving and
 * settings can be driven without a workbook or screen. The window's configuration reads and writes
 * the sheet through the sheet interface; a write through SetCellText also fires OnCellSet, as a
 * listener would need. Dialog answers and save results are fixed beforehand in public fields, and
 * what was asked for is left in Log and the counters. Sheet state, selection and modified flag are
 * public too, so a test can set up any starting point directly.
 */
#pragma once
// A sheet held in memory and a stand-in data-link window over it: what the
// configurations, the cache and the controller are tried on until the
// workbook exists.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "extensions/datalink/B8DataLinkQuerySave.h"
#include "extensions/datalink/B8DataLinkSheetCfg.h"

namespace testsupport {

class TMemorySheet : public TBNLinkSheet {
public:
    std::map<std::pair<int32_t, int32_t>, std::string> Cells; // (column, row)
    // One more than the highest row ever put, moved by ShiftRows. Putting an empty text counts as
    // well: row 4 in an empty sheet gives Rows 5 and GetLastRow 4.
    int32_t Rows = 0;
    int32_t Selected = -1;
    int32_t Updates = 0;
    // Called after a cell was set (the workbook's listener in the program).
    std::function<void(int32_t column, int32_t row)> OnCellSet;

    void Put(int32_t column, int32_t row, const std::string& text) {
        // Fills the sheet silently; only SetCellText goes on to call OnCellSet, so use Put for
        // preparing data.
        Cells[{column, row}] = text;
        Rows = std::max(Rows, row + 1);
    }
    std::string GetCellText(int32_t column, int32_t row) override {
        const auto it = Cells.find({column, row});
        return it == Cells.end() ? std::string() : it->second;
    }
    void SetCellText(int32_t column, int32_t row, const std::string& text) override {
        Put(column, row, text);
        if (OnCellSet) OnCellSet(column, row);
    }
    int32_t GetLastRow() override { return Rows - 1; }
    int32_t GetSelectionTopRow() override { return Selected; }
    void SelectRow(int32_t row) override {
        Selected = row;
        Selection = TRect{0, row, std::max(0, GetLastColumn()), row};
    }
    TRect GetSelection() override {
        if (Selected < 0) return TRect{-1, -1, -1, -1};
        // Selected is public and may be set without Selection. When the two disagree, a whole row
        // is made up: Selected 3 with Selection.Top -1 yields row 3 from column 0 to the last.
        return Selection.Top == Selected ? Selection : TRect{0, Selected, std::max(0, GetLastColumn()), Selected};
    }
    int32_t GetLastColumn() override {
        // Stays -1 when there are no cells; callers clamp it to column 0 where they need a
        // rectangle.
        int32_t last = -1;
        for (const auto& [key, text] : Cells) last = std::max(last, key.first);
        return last;
    }
    // Selects the cells (left, top, right, bottom).
    void Select(const TRect& cells) {
        Selected = cells.Top;
        Selection = cells;
    }
    TRect Selection{-1, -1, -1, -1};
    void BeginUpdate() override { ++Updates; }
    void EndUpdate() override { --Updates; }
    // Inserts `count` empty rows before `row` (negative: deletes that many).
    void ShiftRows(int32_t row, int32_t count) {
        // Built into a second map because map keys cannot be changed in place.
        std::map<std::pair<int32_t, int32_t>, std::string> moved;
        for (const auto& [key, text] : Cells) {
            auto [c, r] = key;
            if (r >= row) {
                // Deleting two rows at 3 (count -2) drops rows 3 and 4, since 3 - (-2) is 5; row 5
                // then becomes row 3.
                if (count < 0 && r < row - count) continue;
                r += count;
            }
            moved[{c, r}] = text;
        }
        Cells = std::move(moved);
        Rows = std::max(0, Rows + count);
    }
    // Inserts `count` empty columns before `column` (negative: deletes that many).
    void ShiftColumns(int32_t column, int32_t count) {
        std::map<std::pair<int32_t, int32_t>, std::string> moved;
        for (const auto& [key, text] : Cells) {
            auto [c, r] = key;
            if (c >= column) {
                if (count < 0 && c < column - count) continue;
                c += count;
            }
            moved[{c, r}] = text;
        }
        Cells = std::move(moved);
    }
};

// A data-link window without a screen: one sheet and its configuration; its
// workbook "saves" by recording the name.
class TFakeDataLinkGUI : public TBNDataLinkGUI, public TBNDataLinkProjectHost {
public:
    // Shared by all instances and not reset here, so compare it with its value before the step
    // under test.
    static inline int Made = 0;
    TFakeDataLinkGUI() : Cfg(NewItem<TBNDataLinkSheetCfg>()) {
        ++Made;
        Cfg->SetSheet(&Sheet);
    }
    TBNDataLinkSheetCfg* GetActiveLinkCfg() override { return HasCfg ? Cfg.get() : nullptr; }
    std::string GetProjectFile() override { return Project; }
    void SetProjectFile(const std::string& name) override { Project = name.empty() ? "New Workbook" : name; }
    TBNLinkSpreadSheetBook* GetBook() override { return nullptr; }
    TQBitMapImageList* GetOverlayImages() override { return nullptr; }
    bool IsModified() override { return Modified; }
    // Sticky: false does not clear the flag. Only a successful SaveProject does.
    void SetModified(bool flag) override { Modified = Modified || flag; }
    void LoadSettings() override { ++SettingsLoaded; }
    void SaveSettings() override { ++SettingsSaved; }
    void Refresh() override { ++Refreshed; }
    void NewWorkbook(const std::string&, bool) override {}
    void ImportWorkbook(const std::string&, bool) override {}
    TQMsgResult QuerySave(bool askName, bool askQuestion, bool force, bool allowCancel) override {
        return DataLinkQuerySave(*this, askName, askQuestion, force, allowCancel, Dialogs);
    }
    bool SaveProject(const std::string& fileName) override {
        // Logged before the outcome is decided, so failed attempts show up as well.
        Log.push_back("save " + fileName);
        if (!SaveSucceeds) return false;
        Project = fileName;
        Modified = false;
        return true;
    }
    bool AskProjectName(std::string& fileName) override {
        Log.push_back("name " + fileName);
        // On cancel the caller's fileName is left as it was.
        if (ChosenName.empty()) return false;
        fileName = ChosenName;
        return true;
    }
    void SuspendStayOnTop(bool suspended) override { Log.push_back(suspended ? "off top" : "on top"); }
    void Show() override {
        Shown = true;
        if (OnShow) OnShow();
    }
    void Close() override {
        // A second Close is ignored, so OnClose runs once for each time the window was shown.
        if (!Shown) return;
        Shown = false;
        if (OnClose) OnClose();
    }

    // Must stay declared before Cfg: members are destroyed in reverse order, and the configuration
    // holds a pointer to this sheet.
    TMemorySheet Sheet;
    std::unique_ptr<TBNDataLinkSheetCfg> Cfg;
    bool HasCfg = true;
    bool Shown = false;
    bool Modified = false;
    std::string Project;
    int SettingsLoaded = 0, SettingsSaved = 0, Refreshed = 0;
    TQDialogService* Dialogs = nullptr;
    bool SaveSucceeds = true;
    std::string ChosenName; // the save dialog's answer; empty: cancelled
    std::vector<std::string> Log;
};

} // namespace testsupport
