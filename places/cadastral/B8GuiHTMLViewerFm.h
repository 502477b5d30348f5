#pragma once
// The encumbrance legend's window (a class of its own: the shell has its own
// HTML viewer): a generated HTML page (the encumbrance legend,
// the map legend): select all, copy the selected text, save the page as an
// HTML file and open it in the user's browser.
#include <functional>
#include <memory>
#include <string>

#include <QDialog>

#include "foundation/base/QStrUtils.h"

class QTextBrowser;
class QPushButton;
class QMenu;
class QAction;
struct TQFileDialog;

class TB8GuiLegendViewerForm : public QDialog {
public:
    explicit TB8GuiLegendViewerForm(QWidget* parent = nullptr);
    ~TB8GuiLegendViewerForm() override;

    // The page, one line of HTML per entry (Windows-1252).
    void SetLines(const TQStringList& lines);
    const std::string& GetSource() const { return Source; }

    void SelectAll();
    void CopySelectedText();
    // Asks for a file, writes the page to it and opens it; false when not
    // confirmed or not written (the user is told).
    bool SaveAsHTML();

    QTextBrowser* HTMLViewer = nullptr;
    QPushButton* BtnClose = nullptr;
    QMenu* PUMViewer = nullptr;
    QAction* PMISelectAll = nullptr;
    QAction* PMICopyText = nullptr;
    QAction* PMISaveHTML = nullptr;

    // Opens the saved file; by default the shell's document opener.
    std::function<bool(const std::string& path)> Opener;
    // Tells the user a failure; by default a message box.
    std::function<void(const std::string& text)> OnMessage;

    TQFileDialog* GetSaveDialog() const { return SaveDialog.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::string Source;
    std::unique_ptr<TQFileDialog> SaveDialog;
};
