#pragma once
// The data link's workbook: the sheets with their link configurations, the
// view with the header buttons by which the user links columns, ignores
// rows and locates rows on the map, the decorations that show the link
// state (failed cells, colour swatches, yes/no boxes), the double clicks
// that toggle yes/no and colour cells, and the link file beside the
// workbook file.
#include <QObject>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "extensions/datalink/B8DataLinkListener.h"
#include "extensions/datalink/B8DataLinkSettings.h"
#include "platform/sheet/Workbook.h"

class QAction;
class QImage;
class QMenu;
class QPainter;
class TQDialogService;
class TBNDataLinkSheetCfg;
class TBNDataLinkTableCache;

namespace platform::sheet {
class WorkbookView;
}

// Header geometry, from a header cell's rectangle (client pixels).
QRect DataLinkButtonRect(const QRect& header);
QRect DataLinkIgnoreBoxRect(const QRect& header);
QRect DataLinkLocateButtonRect(const QRect& header);

class TBNLinkSpreadSheetBook : public QObject, public platform::sheet::WorkbookListener {
public:
    explicit TBNLinkSpreadSheetBook(QWidget* parent = nullptr);
    ~TBNLinkSpreadSheetBook() override;

    platform::sheet::Workbook& Book() { return *BookData; }
    platform::sheet::WorkbookView* View() const { return ViewWidget; }

    // The active sheet's configuration; none without sheets.
    TBNDataLinkSheetCfg* GetActiveLinkCfg();
    TBNDataLinkSheetCfg* SheetCfg(int sheet);
    std::vector<TBNDataLinkSheetCfg*> Cfgs();

    bool SaveLinkFile(const std::string& fileName);
    bool LoadLinkFile(const std::string& fileName);

    // The selection of the active sheet: (left, top, right, bottom); all
    // -1 without one.
    TRect Selection() const;
    void Select(const TRect& cells);

    // Rectangles in the coordinates of the widget that paints them: the
    // header's viewport, or the view's viewport for cells.
    QRect ColumnHeaderRect(int32_t column) const;
    QRect RowHeaderRect(int32_t row) const;
    QRect GetCellRect(int32_t column, int32_t row) const;

    // A release of the mouse on the column header, the row header or the
    // corner, at a point of that header's viewport (or the corner's).
    void ColumnHeaderRelease(const QPoint& pos);
    void RowHeaderRelease(const QPoint& pos);
    void CornerRelease();
    // A double click on a cell: answers whether it was handled (no editing).
    bool CellDoubleClick(int32_t column, int32_t row);
    // The column menu for sheet column k (filled anew each time).
    QMenu* BuildColumnMenu(int32_t column);
    QMenu* LinkTypeMenu();

    // Decorations.
    void PaintHeader(QPainter& painter, const QRect& rect, bool horizontal, int index);
    void PaintCell(QPainter& painter, const QRect& rect, int column, int row);
    void PaintCorner(QPainter& painter, const QRect& rect);
    // Off: the view draws as a plain workbook (the bench compares).
    void SetDecorated(bool on);

    void WorkbookChanged(const platform::sheet::WorkbookChange& change) override;

    TBNDataLinkBookOptions Options;
    // The right-click menu on cells; not owned.
    QMenu* CellMenu = nullptr;
    // The window's settings dialog.
    std::function<void()> OnOptions;
    // Images by column role (index 0: not linked).
    std::vector<QImage>* RoleImages = nullptr;
    // Where menus open; tests answer with an action of their choice.
    std::function<QAction*(QMenu& menu, const QPoint& globalPos)> RunMenu;
    // Questions and the colour dialog (none: the application's).
    TQDialogService* Dialogs = nullptr;
    // Cell texts written by a double click go through here too (the window
    // refreshes its tool bar).
    std::function<void()> AfterCellToggle;
    TBNLinkSSListener Listener;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool FilterEvent(QObject* watched, QEvent* event);

private:
    struct TSheetLink;
    void SyncSheets(bool fresh);
    TBNDataLinkTableCache* Cache() const;
    QAction* Run(QMenu& menu, const QPoint& globalPos);
    void PaintDecoration(QPainter& p, const QRect& rect, TBNDataLinkSheetCfg* cfg, TBNDataLinkTableCache& cache,
                         int c, int column, int row);
    std::unique_ptr<platform::sheet::Workbook> BookData;
    platform::sheet::WorkbookView* ViewWidget = nullptr;
    QWidget* Corner = nullptr;
    std::vector<std::unique_ptr<TSheetLink>> Links;
    std::unique_ptr<QMenu> TypeMenu;
    std::unique_ptr<QMenu> ColumnMenu;
    bool Decorated = true;
    // Presses on header buttons are taken so that they do not select.
    bool PressTaken = false;
};
