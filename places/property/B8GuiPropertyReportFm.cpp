/*
 * Runs the report window: takes a type and target, has the builder turn them into page lines and
 * shows these in the browser. The button, Enter in the target edit and a show event with a target
 * filled in lead to ShowReport, which settles the parcel number and calls BuildAndShow. There Init
 * must succeed before Build; otherwise the page explains the failure. Text is Windows-1252 on the
 * builder's side and converted at the widgets, and the builder is closed whenever the dialog is
 * dismissed.
 */
#include "places/property/B8GuiPropertyReportFm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QWidget>

#include "foundation/base/QValueText.h"
#include "places/property/B8ControlerPropertyReport.h"
#include "places/property/B8PropertyReport.h"
#include "platform/core/CodePage.h"
#include "platform/gui/EventErrors.h"

namespace {

// Qt reads a std::string as UTF-8, so the code page is converted first: the single byte E9 (é)
// becomes C3 A9, while unconverted it would be invalid and show as a replacement character.
QString ReportText(const std::string& text) { return QString::fromStdString(platform::Cp1252ToUtf8(text)); }

// Enter released in the target edit shows the report.
class TTargetEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> OnEnter;

protected:
    void keyReleaseEvent(QKeyEvent* event) override
    {
        QLineEdit::keyReleaseEvent(event);
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && OnEnter) OnEnter();
    }
    // The base class does not see an Enter press, so QLineEdit's returnPressed signal does not
    // fire here; OnEnter on release takes its place.
    void keyPressEvent(QKeyEvent* event) override
    {
        // Enter belongs to the edit, not to the dialog's default button.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

TB8GuiPropertyReportForm::TB8GuiPropertyReportForm(QWidget* parent)
    : QDialog(parent), FBuilder(std::make_unique<B8PropertyReportBuilder>())
{
    setWindowTitle("Property Report");
    resize(632, 453);
    setMinimumSize(400, 300);
    FBuilder->Log = &FLog;

    auto* top = new QWidget(this);
    top->setFixedHeight(29);
    CBReportType = new QComboBox(top);
    // The order matters: SetReportType and ShowReport take index 1 to mean "LinzID".
    CBReportType->addItems({"Title", "LinzID"});
    CBReportType->setCurrentIndex(0);
    auto* edit = new TTargetEdit(top);
    // Every handler reports what fails instead of throwing into Qt.
    const auto guarded = [](std::function<void()> fn) {
        return [fn = std::move(fn)] { platform::RunReportingErrors(fn); };
    };
    edit->OnEnter = guarded([this] { ShowReport(); });
    EditReportTarget = edit;
    BtnGo = new QPushButton("Show Report", top);
    BPrint = new QPushButton("Print", top);
    Button1 = new QPushButton("Close", top);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press one
    // of them.
    for (QPushButton* b : {BtnGo, BPrint, Button1}) b->setAutoDefault(false);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(CBReportType);
    row->addWidget(EditReportTarget, 1);
    row->addWidget(BtnGo);
    row->addWidget(BPrint);
    row->addWidget(Button1);

    HTMLViewer = new QTextBrowser(this);
    HTMLViewer->setOpenLinks(false);
    HTMLViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    PUMViewer = new QMenu(this);
    PMISelectAll = PUMViewer->addAction("Select All");
    PMICopySelected = PUMViewer->addAction("Copy Selected");
    connect(PMISelectAll, &QAction::triggered, this, guarded([this] { SelectAll(); }));
    connect(PMICopySelected, &QAction::triggered, this, guarded([this] { CopySelected(); }));
    connect(HTMLViewer, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PUMViewer->popup(HTMLViewer->viewport()->mapToGlobal(at)); });

    MemoReport = new QPlainTextEdit(this);
    MemoReport->setReadOnly(true);
    MemoReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoReport->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoReport->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SplitterMemo = new QSplitter(Qt::Vertical, this);
    SplitterMemo->addWidget(HTMLViewer);
    SplitterMemo->addWidget(MemoReport);
    SplitterMemo->setStretchFactor(0, 1);
    MemoReport->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(SplitterMemo, 1);

    ActionShowAuditInfo = new QAction("Show Audit Information", this);
    ActionShowAuditInfo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F1));
    ActionShowAuditInfo->setShortcutContext(Qt::WindowShortcut);
    // The shortcut works only once the action belongs to a widget, and this one has no button or
    // menu entry.
    addAction(ActionShowAuditInfo);
    connect(ActionShowAuditInfo, &QAction::triggered, this, guarded([this] { ShowAuditInfo(); }));

    connect(BtnGo, &QPushButton::clicked, this, guarded([this] { ShowReport(); }));
    connect(BPrint, &QPushButton::clicked, this, guarded([this] { Print(); }));
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);

    ExecutePrintDialog = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };
}

// Defined here because unique_ptr needs the complete B8PropertyReportBuilder to delete it, and the
// header only declares that class.
TB8GuiPropertyReportForm::~TB8GuiPropertyReportForm() = default;

void TB8GuiPropertyReportForm::SetReportType(bool byParcel) { CBReportType->setCurrentIndex(byParcel ? 1 : 0); }

void TB8GuiPropertyReportForm::SetTarget(const std::string& text) { EditReportTarget->setText(ReportText(text)); }

std::string TB8GuiPropertyReportForm::Target() const
{
    return platform::Utf8ToCp1252(EditReportTarget->text().toStdString());
}

void TB8GuiPropertyReportForm::ShowReport()
{
    const std::string target = Target();
    int32_t parcelID = -1;
    // A title report passes -1 and leaves the text to identify it; a parcel report passes the
    // number, or 0 when the text is no integer. So "4012" gives 4012 under "LinzID" but -1 under
    // "Title", and "abc" under "LinzID" gives 0.
    if (CBReportType->currentIndex() == 1 && !TryStrToInt(target, parcelID)) parcelID = 0;
    BuildAndShow(parcelID, target);
}

void TB8GuiPropertyReportForm::BuildAndShow(int32_t parcelID, const std::string& text)
{
    // Override cursors stack, so this one needs one matching restore on either way out: in the
    // outer catch before rethrowing, or at the end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<std::string> memo;
    try {
        MemoReport->clear();
        // The name search may hold the owners' table open.
        if (const auto& close = PropertyReportSteps().CloseSearchIndex) close();
        if (!FBuilder) {
            memo.push_back("Report builder not instantiated.");
        } else if (FBuilder->Init(false)) {
            // A failure in Build ends as a memo line, while one outside this inner block, as in
            // Init, reaches the outer catch and then the caller.
            try {
                FBuilder->Build(parcelID, text, FPage);
                memo = FPage;
                std::string page;
                for (const std::string& line : FPage) page += line + "\n";
                HTMLViewer->setHtml(ReportText(page));
            } catch (...) {
                memo.push_back("Unexpected build error!");
            }
        } else {
            memo.push_back("Initialization failed: " + FBuilder->ErrorText);
            // Kept in the log as well, because the next attempt clears the memo.
            FLog.push_back(memo.back());
            // The page says why, where the user looks, rather than staying
            // blank or keeping what an earlier attempt said: tables that are
            // not there at all, or tables that are but cannot serve.
            std::string folder;
            const std::vector<std::string> missing = FBuilder->MissingTableFiles(folder);
            if (!missing.empty())
                FBuilder->WriteNotInstalled(FPage, missing, folder);
            else
                FBuilder->WriteUnusable(FPage);
            std::string page;
            for (const std::string& line : FPage) page += line + "\n";
            HTMLViewer->setHtml(ReportText(page));
        }
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    for (const std::string& line : memo) MemoReport->appendPlainText(ReportText(line));
    QApplication::restoreOverrideCursor();
}

void TB8GuiPropertyReportForm::SelectAll() { HTMLViewer->selectAll(); }

void TB8GuiPropertyReportForm::CopySelected()
{
    // Copies plain text without the page's formatting; with nothing selected the clipboard
    // receives an empty text.
    QApplication::clipboard()->setText(HTMLViewer->textCursor().selection().toPlainText());
}

void TB8GuiPropertyReportForm::PrintTo(QPrinter& printer)
{
    // Qt cuts the range to the document's length, so a report of 3 pages prints 1 to 3. Print
    // calls this after the dialog, so the range set here replaces one chosen there.
    printer.setFromTo(1, 9999);
    HTMLViewer->document()->print(&printer);
}

void TB8GuiPropertyReportForm::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    if (ExecutePrintDialog && ExecutePrintDialog(printer)) PrintTo(printer);
}

void TB8GuiPropertyReportForm::ShowAuditInfo()
{
    MemoReport->show();
    SplitterMemo->handle(1)->show();
    // The log takes the place of what the last build left in the memo; the next build clears it
    // again and writes its own lines.
    MemoReport->clear();
    for (const std::string& line : FLog) MemoReport->appendPlainText(ReportText(line));
}

void TB8GuiPropertyReportForm::showEvent(QShowEvent* event)
{
    // Centred at the first showing only, so later ones keep the place the user gave it. With a
    // free area of 1920 by 1040 at the origin, the centre (959, 519) less the window's own (315,
    // 226) at 632 by 453 gives (644, 293).
    if (!FCentred && screen()) {
        FCentred = true;
        move(screen()->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
    raise();
    activateWindow();
    if (!Target().empty()) {
        // Paints the window at once, since the build that follows holds up the event loop and
        // would leave it undrawn until the end.
        repaint();
        platform::RunReportingErrors([this] { ShowReport(); });
    }
}

void TB8GuiPropertyReportForm::closeEvent(QCloseEvent* event)
{
    // Closing by the title bar comes through here and then, by way of reject, through done, so the
    // builder's Close must bear being called twice.
    if (FBuilder) platform::RunReportingErrors([this] { FBuilder->Close(); });
    QDialog::closeEvent(event);
}

// The controller keeps the form after it is dismissed, so without the Close here the tables would
// stay open while it is hidden. The next report goes through Init again.
void TB8GuiPropertyReportForm::done(int result)
{
    // Closing by "Close" or Escape also lets the tables go.
    if (FBuilder) platform::RunReportingErrors([this] { FBuilder->Close(); });
    QDialog::done(result);
}
