/*
 * Shows a generated HTML page in a resizable dialog and lets the user select, copy and save it.
 * SetLines keeps the page in Source and hands a converted copy to the browser widget; SaveAsHTML
 * later writes Source, not what the widget holds, so the saved file carries the page as it was
 * given. The popup menu leads to the same public methods that callers can use directly. The Opener
 * and OnMessage hooks, when set, take the place of the shell's opener and the message box.
 */
#include "places/cadastral/B8GuiHTMLViewerFm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocumentFragment>

#include "foundation/files/QControlerIO.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/FileDialog.h"
#include "shell/sidebar/B8ControlerGUIBase.h"

TB8GuiLegendViewerForm::TB8GuiLegendViewerForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("B5 Viewer");
    resize(467, 471);
    HTMLViewer = new QTextBrowser(this);
    HTMLViewer->setGeometry(8, 8, 451, 424);
    HTMLViewer->setOpenLinks(false);
    HTMLViewer->document()->setDefaultFont(QFont("Times New Roman"));
    BtnClose = new QPushButton("Close", this);
    BtnClose->setGeometry(467 - 8 - 75, 471 - 8 - 25, 75, 25);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);

    PUMViewer = new QMenu(this);
    PMISelectAll = PUMViewer->addAction("Select All");
    PMICopyText = PUMViewer->addAction("Copy Selected Text");
    PUMViewer->addSeparator();
    PMISaveHTML = PUMViewer->addAction("Save as HTML...");
    connect(PMISelectAll, &QAction::triggered, this, [this] { SelectAll(); });
    connect(PMICopyText, &QAction::triggered, this, [this] { CopySelectedText(); });
    // Saving runs a dialog, a file write and the opener: what they raise is
    // reported, not passed into the event loop.
    connect(PMISaveHTML, &QAction::triggered, this, [this] { platform::RunReportingErrors([this] { SaveAsHTML(); }); });
    HTMLViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    // The browser reports the click in its viewport's coordinates, so the viewport, not the
    // widget, maps it to the screen.
    connect(HTMLViewer, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PUMViewer->popup(HTMLViewer->viewport()->mapToGlobal(at)); });
}

TB8GuiLegendViewerForm::~TB8GuiLegendViewerForm() = default;

void TB8GuiLegendViewerForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Anchored on all sides; the button at the bottom right.
    HTMLViewer->setGeometry(8, 8, std::max(0, width() - 16), std::max(0, height() - 47));
    BtnClose->move(width() - 8 - BtnClose->width(), height() - 8 - BtnClose->height());
}

void TB8GuiLegendViewerForm::showEvent(QShowEvent* event)
{
    // Centred on the main window each time it opens; without one (or while
    // it is hidden) on the window in front, else on the screen.
    QWidget* main = nullptr;
    if (TB8ControlerGUIBase* gui = TB8ControlerGUIBase::AccessInstance(0)) main = gui->HostForm();
    if (!main || !main->isVisible()) main = QApplication::activeWindow();
    // The active window can be this dialog itself; it cannot serve as its own reference, so the
    // screen is used instead.
    if (main == this) main = nullptr;
    const QRect around = main ? main->frameGeometry() : screen() ? screen()->availableGeometry() : QRect();
    if (around.isValid()) move(around.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    QDialog::showEvent(event);
}

void TB8GuiLegendViewerForm::SetLines(const TQStringList& lines)
{
    Source.clear();
    // Each entry, the last included, gets a line end: "a" and "b" become "a\r\nb\r\n". Source
    // stays in Windows-1252; only the copy for the widget becomes UTF-8, which
    // QString::fromStdString expects.
    for (const std::string& line : lines) Source += line + "\r\n";
    HTMLViewer->setHtml(QString::fromStdString(platform::Cp1252ToUtf8(Source)));
}

void TB8GuiLegendViewerForm::SelectAll() { HTMLViewer->selectAll(); }

void TB8GuiLegendViewerForm::CopySelectedText()
{
    QApplication::clipboard()->setText(HTMLViewer->textCursor().selection().toPlainText());
}

bool TB8GuiLegendViewerForm::SaveAsHTML()
{
    // Built at the first save and kept with the form, so later saves run the same dialog object.
    if (!SaveDialog) {
        // The locator's options reach the platform's dialog as they are;
        // the overwrite question is the platform's own bit.
        const uint32_t options = uint32_t(ofPathMustExist) | uint32_t(platform::fdoOverwritePrompt);
        SaveDialog = MakeSaveDialog(this, "Select HTML Filename", "", options, "html", "EncumbranceeLegend.html",
                                    "HTML Files|*.html");
    }
    if (!ExecuteFileDialog(*SaveDialog)) return false;
    const std::string path = SaveDialog->FileName;
    if (!platform::WriteFileSafely(path, Source)) {
        const std::string text = "The page could not be saved as \"" + path + "\".";
        if (OnMessage)
            OnMessage(text);
        else
            QMessageBox::warning(this, "Brakon", QString::fromStdString(platform::Cp1252ToUtf8(text)));
        return false;
    }
    // Reached only after a successful write. An Opener decides the result, so false can also mean
    // that the file was saved but not opened; without an Opener the result is true even when there
    // is no GUI instance to open the file.
    if (Opener) return Opener(path);
    if (TB8ControlerGUIBase* gui = TB8ControlerGUIBase::AccessInstance(0)) gui->OpenDocument(path);
    return true;
}
