/*
 * Shows a page of HTML and keeps its source text beside the browser widget. SetLines fills both:
 * the source stays in Windows-1252 and the browser gets a converted copy. Copying reads the
 * browser's selection, while saving writes the kept source and not the browser's own rendering of
 * it. The file dialog and the opening of the saved page go through two replaceable functions that
 * the constructor sets.
 */
#include "shell/dialogs/B8GuiHTMLViewerFm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/gui/FileDialog.h"
#include "foundation/files/QFileUtils.h"

namespace {

// Inline pictures ("data:image/png;base64,...") are decoded here, so that the
// page needs no files beside it.
class TViewerBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

protected:
    // For "data:image/png;base64,AAAA" the part up to the comma must end in ";base64", and the
    // rest is decoded as the picture. A data URL in another form, or one that does not decode to
    // an image, gives an empty result and is not passed on to the base class, which handles the
    // other resources.
    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String("data")) {
            const QString text = name.toString();
            const qsizetype comma = text.indexOf(QLatin1Char(','));
            if (comma > 0 && text.left(comma).endsWith(QLatin1String(";base64"))) {
                QImage image;
                if (image.loadFromData(QByteArray::fromBase64(text.mid(comma + 1).toLatin1()))) return image;
            }
            return {};
        }
        return QTextBrowser::loadResource(type, name);
    }
};

} // namespace

TB8GuiHTMLViewerForm::TB8GuiHTMLViewerForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("B5 Viewer");
    resize(467, 471);
    HTMLViewer = new TViewerBrowser(this);
    // A click on a link does not navigate, so the browser keeps showing the page that Source
    // holds.
    HTMLViewer->setOpenLinks(false);
    HTMLViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    HTMLViewer->document()->setDefaultFont(QFont("Times New Roman"));
    BtnClose = new QPushButton("Close", this);
    BtnClose->setFixedSize(75, 25);
    BtnClose->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(BtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(HTMLViewer, 1);
    layout->addLayout(row);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);

    PUMViewer = new QMenu(this);
    PMISelectAll = PUMViewer->addAction("Select All");
    PMICopyText = PUMViewer->addAction("Copy Selected Text");
    PUMViewer->addSeparator();
    PMISaveHTML = PUMViewer->addAction("Save as HTML...");
    connect(PMISelectAll, &QAction::triggered, this, [this] { SelectAll(); });
    connect(PMICopyText, &QAction::triggered, this, [this] { CopySelectedText(); });
    connect(PMISaveHTML, &QAction::triggered, this, [this] { SaveAsHTML(); });
    // For scroll areas such as the text browser Qt reports this position relative to the viewport,
    // so the viewport has to do the mapping.
    connect(HTMLViewer, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PUMViewer->popup(HTMLViewer->viewport()->mapToGlobal(at)); });

    ChooseSaveFile = [this](const std::string& offered) {
        // The program's file dialog: it never reads the listed files.
        platform::FileDialogSpec spec;
        spec.Save = true;
        spec.Title = "Select HTML Filename";
        spec.FileName = offered;
        spec.InitialFolder = ExtractFilePath(offered);
        spec.Filter = "HTML Files|*.html";
        spec.Options = platform::fdoOverwritePrompt;
        // An empty answer means cancelled; SaveAsHTML then stops without writing.
        if (!platform::RunFileDialog(spec, this) || spec.FileName.empty()) return std::string();
        std::string chosen = spec.FileName;
        // A name without an extension gets one: "Legend" becomes "Legend.html", while "Legend.htm"
        // stays as chosen.
        if (QFileInfo(QString::fromStdString(platform::NativePath(chosen))).suffix().isEmpty()) chosen += ".html";
        return chosen;
    };
    OpenFile = [](const std::string& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(platform::NativePath(path))));
    };
}

void TB8GuiHTMLViewerForm::SetLines(const std::vector<std::string>& lines) {
    // Each line, the last one too, ends with a line feed in the source. Clearing first makes a
    // second call replace the page.
    Source.clear();
    for (const std::string& line : lines) Source += line + "\n";
    HTMLViewer->setHtml(QString::fromStdString(platform::Cp1252ToUtf8(Source)));
}

void TB8GuiHTMLViewerForm::SelectAll() { HTMLViewer->selectAll(); }

// The document fragment gives ordinary line breaks, where the cursor's selectedText would give
// Unicode paragraph separators. With nothing selected the clipboard receives an empty text.
void TB8GuiHTMLViewerForm::CopySelectedText() {
    // Pictures have no text: their placeholder characters are left out.
    QString text = HTMLViewer->textCursor().selection().toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    QApplication::clipboard()->setText(text);
}

// An unset ChooseSaveFile counts as a cancelled dialog, and an unset OpenFile just leaves the page
// unopened. The page is opened only after the write has succeeded.
void TB8GuiHTMLViewerForm::SaveAsHTML() {
    const std::string path = ChooseSaveFile ? ChooseSaveFile(SaveFileName) : std::string();
    if (path.empty()) return;
    if (platform::WriteFileSafely(path, Source) && OpenFile) OpenFile(path);
}
