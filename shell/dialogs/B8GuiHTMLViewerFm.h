#pragma once
// A small window that shows a generated HTML page (the map legend, the
// encumbrance legend) with "Close" and a pop-up menu to select all, copy the
// selected text and save the page as an HTML file. Pictures in the page may be
// given inline as "data:" URLs, so that a saved page shows them too.
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

class QAction;
class QMenu;
class QPushButton;
class QTextBrowser;

class TB8GuiHTMLViewerForm : public QDialog {
public:
    explicit TB8GuiHTMLViewerForm(QWidget* parent = nullptr);

    QTextBrowser* HTMLViewer = nullptr;
    QPushButton* BtnClose = nullptr;
    QMenu* PUMViewer = nullptr;
    QAction* PMISelectAll = nullptr;
    QAction* PMICopyText = nullptr;
    QAction* PMISaveHTML = nullptr;

    // The page as lines of Windows-1252 text; shown at once.
    void SetLines(const std::vector<std::string>& lines);
    // The page's source as shown (Windows-1252), one line per given line.
    const std::string& GetSource() const { return Source; }

    void SelectAll();
    // The viewer's selected text goes to the clipboard as plain text.
    void CopySelectedText();
    // Asks for a file and writes the page's source to it, then opens it with
    // the desktop's program for HTML files. A failed write is not reported.
    void SaveAsHTML();

    // The name the save dialog offers.
    std::string SaveFileName = "EncumbranceeLegend.html";
    // The save dialog: given the offered name, answers the chosen path
    // (Windows-1252) or an empty text when cancelled. Tests replace it.
    std::function<std::string(const std::string& offered)> ChooseSaveFile;
    // Opens a saved page (the default browser); tests replace it.
    std::function<void(const std::string& path)> OpenFile;

private:
    std::string Source;
};
