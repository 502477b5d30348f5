#pragma once
// The DBF viewer window: the attribute table of a shapefile layer in a
// grid, read on demand. Moving to a row posts msgDbfRecordChanged (126);
// "Center Map On Object" posts msgDbfCenterRecord (106) and a double click
// msgDbfZoomRecord (107), both with the record number minus 1.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "exchange/shapefiles/QDbfTable.h"

class QAction;
class QMenu;
class QTableView;
class TB8DbfTableModel;

class TB8GuiDBFViewerForm : public QWidget {
public:
    explicit TB8GuiDBFViewerForm(QWidget* parent = nullptr);
    ~TB8GuiDBFViewerForm() override;

    const std::string& GetFileName() const { return FileName; }
    // Nothing when the name (trimmed, in any letter case) is the open one.
    void OpenFile(const std::string& fileName);
    void RestoreSettings();
    void SaveSettings();
    // Moves to record n (1-based) when the table holds it.
    int GotoRecord(int32_t n);
    // The current record (1-based); 0 without one.
    int32_t CurrentRecord() const;

    TQDbfTable& Table() { return *Data; }
    QTableView* Grid() const { return View; }
    QAction* CenterAction() const { return Center; }
    QAction* StayOnTopAction() const { return StayOnTop; }
    QMenu* PopupMenu() const { return Popup; }
    // Fits the columns into the grid's width (as after opening).
    void FitColumns();
    // The error box; tests catch it.
    std::function<void(const std::string&)> ShowError;
    // Told when the window is shown (true) or hidden (false).
    std::function<void(bool)> VisibilityChanged;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::string FileName;
    std::unique_ptr<TQDbfTable> Data;
    TB8DbfTableModel* Model = nullptr;
    QTableView* View = nullptr;
    QMenu* Popup = nullptr;
    QAction* Center = nullptr;
    QAction* StayOnTop = nullptr;
    int32_t LastPosted = 0;

    void UpdateCaption();
    void RowChanged();
    void ApplyStayOnTop();
};
