#pragma once
// The property report window: the choice of a title number or a parcel's
// LINZ identifier, the target, "Show Report", "Print" and "Close" above the
// report page, a pop-up menu to select all and copy the selected text, and
// a hidden audit list (Ctrl+Shift+F1) with the builder's lines.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

class B8PropertyReportBuilder;
class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QSplitter;
class QTextBrowser;

class TB8GuiPropertyReportForm : public QDialog {
public:
    explicit TB8GuiPropertyReportForm(QWidget* parent = nullptr);
    ~TB8GuiPropertyReportForm() override;

    QComboBox* CBReportType = nullptr;
    QLineEdit* EditReportTarget = nullptr;
    QPushButton* BtnGo = nullptr;
    QPushButton* BPrint = nullptr;
    QPushButton* Button1 = nullptr;
    QTextBrowser* HTMLViewer = nullptr;
    QMenu* PUMViewer = nullptr;
    QAction* PMISelectAll = nullptr;
    QAction* PMICopySelected = nullptr;
    QPlainTextEdit* MemoReport = nullptr;
    QSplitter* SplitterMemo = nullptr;
    QAction* ActionShowAuditInfo = nullptr;

    // "LinzID" when set, else "Title".
    void SetReportType(bool byParcel);
    void SetTarget(const std::string& text); // Windows-1252
    std::string Target() const;
    // Builds the report of the chosen type and target.
    void ShowReport();
    void BuildAndShow(int32_t parcelID, const std::string& text);
    void SelectAll();
    void CopySelected();
    // Prints the page (pages 1 to 9999) on a set-up printer.
    void PrintTo(QPrinter& printer);
    // "Print": asks for the printer, then prints.
    void Print();
    void ShowAuditInfo();

    B8PropertyReportBuilder* Builder() const { return FBuilder.get(); }
    // The page as built (Windows-1252 lines) and the audit lines.
    const std::vector<std::string>& PageLines() const { return FPage; }
    const std::vector<std::string>& LogLines() const { return FLog; }

    // The print dialog: true when the user confirms. Tests replace it.
    std::function<bool(QPrinter&)> ExecutePrintDialog;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    std::unique_ptr<B8PropertyReportBuilder> FBuilder;
    std::vector<std::string> FLog;
    std::vector<std::string> FPage;
    bool FCentred = false;
};
