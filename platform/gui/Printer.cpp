#include "platform/gui/Printer.h"

#include <QDir>
#include <QFont>
#include <QFontDialog>
#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>
#include <memory>

#include "platform/core/CodePage.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

namespace platform {

namespace {

QString ToQ(const std::string& cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }
std::string FromQ(const QString& s) { return Utf8ToCp1252(s.toStdString()); }

const char* const kPdfPrinterName = "Print to PDF";

TPrinter* g_installed = nullptr;
PrinterDialogAnswer g_printerAnswer;
FontDialogAnswer g_fontAnswer;

} // namespace

TPrinter* Printer()
{
    if (g_installed)
        return g_installed;
    static std::unique_ptr<TQtPrinter> qt = std::make_unique<TQtPrinter>();
    return qt.get();
}

void SetPrinter(TPrinter* printer) { g_installed = printer; }
void SetPrinterDialogAnswer(PrinterDialogAnswer answer) { g_printerAnswer = std::move(answer); }
void SetFontDialogAnswer(FontDialogAnswer answer) { g_fontAnswer = std::move(answer); }

struct TQtPrinter::State {
    QPrinter printer{QPrinter::HighResolution};
    std::unique_ptr<QPainter> painter;
    QStringList system;
    QString pdfFile;
};

TQtPrinter::TQtPrinter() : state_(new State)
{
    state_->system = QPrinterInfo::availablePrinterNames();
    state_->pdfFile = QDir::home().filePath("Brakon Map.pdf");
    state_->printer.setPageSize(QPageSize(QPageSize::A4));
    state_->printer.setFullPage(false);
    // The system's default printer, else the PDF printer.
    const QString preferred = QPrinterInfo::defaultPrinterName();
    const qsizetype i = state_->system.indexOf(preferred);
    SetPrinterIndex(i >= 0 && !preferred.isEmpty() ? static_cast<int>(i) : static_cast<int>(state_->system.size()));
}

TQtPrinter::~TQtPrinter() { delete state_; }

QPrinter* TQtPrinter::Device() const { return &state_->printer; }

std::vector<std::string> TQtPrinter::Printers()
{
    std::vector<std::string> names;
    for (const QString& n : state_->system)
        names.push_back(FromQ(n));
    names.push_back(kPdfPrinterName);
    return names;
}

void TQtPrinter::SetPrinterIndex(int index)
{
    const int count = static_cast<int>(state_->system.size()) + 1;
    if (index < 0 || index >= count) {
        index_ = -1;
        return;
    }
    index_ = index;
    if (index < count - 1) {
        state_->printer.setOutputFormat(QPrinter::NativeFormat);
        state_->printer.setPrinterName(state_->system[index]);
    } else {
        state_->printer.setOutputFormat(QPrinter::PdfFormat);
        state_->printer.setOutputFileName(state_->pdfFile);
    }
}

bool TQtPrinter::Landscape() const
{
    return state_->printer.pageLayout().orientation() == QPageLayout::Landscape;
}

void TQtPrinter::SetLandscape(bool value)
{
    state_->printer.setPageOrientation(value ? QPageLayout::Landscape : QPageLayout::Portrait);
}

TPrinterCaps TQtPrinter::Caps()
{
    TPrinterCaps caps;
    if (index_ < 0)
        return caps;
    const QRectF paper = state_->printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = state_->printer.pageRect(QPrinter::DevicePixel);
    caps.PhysicalWidth = qRound(paper.width());
    caps.PhysicalHeight = qRound(paper.height());
    caps.PhysicalOffsetX = qRound(page.left() - paper.left());
    caps.PhysicalOffsetY = qRound(page.top() - paper.top());
    // Qt has one resolution for both directions.
    caps.LogPixelsX = caps.LogPixelsY = state_->printer.resolution();
    return caps;
}

bool TQtPrinter::BeginDoc()
{
    if (index_ < 0 || state_->painter)
        return false;
    state_->printer.setDocName(ToQ(Title));
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&state_->printer))
        return false;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    state_->painter = std::move(painter);
    return true;
}

bool TQtPrinter::EndDoc()
{
    if (!state_->painter)
        return false;
    const bool active = state_->painter->isActive();
    const bool ended = state_->painter->end();
    state_->painter.reset();
    return active && ended && state_->printer.printerState() != QPrinter::Error;
}

bool TQtPrinter::Printing() const { return state_->painter != nullptr; }

void TQtPrinter::DrawImage(const TRect& dest, const TBitmap32& image, const TRect& source)
{
    if (!state_->painter)
        return;
    state_->painter->drawImage(QRect(dest.Left, dest.Top, dest.Right - dest.Left, dest.Bottom - dest.Top),
                               image.Image(),
                               QRect(source.Left, source.Top, source.Right - source.Left, source.Bottom - source.Top));
}

namespace {
QFont QtFontOf(const TFont& font)
{
    QFont f(ToQ(font.Name));
    f.setPointSizeF(font.Size > 0 ? font.Size : 8);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    return f;
}
} // namespace

void TQtPrinter::DrawText(int x, int y, const std::string& text, const TFont& font)
{
    if (!state_->painter)
        return;
    QPainter& p = *state_->painter;
    p.save();
    p.setFont(QFont(QtFontOf(font), &state_->printer));
    p.setPen(QColor(font.Color & 0xFF, (font.Color >> 8) & 0xFF, (font.Color >> 16) & 0xFF));
    const QFontMetrics metrics(p.font());
    p.drawText(QPoint(x, y + metrics.ascent()), ToQ(text));
    p.restore();
}

TPoint TQtPrinter::TextExtent(const std::string& text, const TFont& font)
{
    const QFontMetrics metrics(QFont(QtFontOf(font), &state_->printer));
    return {metrics.horizontalAdvance(ToQ(text)), metrics.height()};
}

bool TQtPrinter::SetupDialog()
{
    if (g_printerAnswer)
        if (std::optional<bool> answer = g_printerAnswer(*this))
            return *answer;
    QPrintDialog dialog(&state_->printer);
    dialog.setObjectName("PrintSetupDialog");
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (ok && state_->printer.outputFormat() == QPrinter::PdfFormat) {
        state_->pdfFile = state_->printer.outputFileName();
        index_ = static_cast<int>(state_->system.size());
    } else if (ok) {
        const qsizetype i = state_->system.indexOf(state_->printer.printerName());
        if (i >= 0)
            index_ = static_cast<int>(i);
    }
    return ok;
}

void TQtPrinter::SetOutputFileName(const std::string& fileName)
{
    state_->pdfFile = ToQ(fileName);
    if (state_->printer.outputFormat() == QPrinter::PdfFormat)
        state_->printer.setOutputFileName(state_->pdfFile);
}

void TQtPrinter::SetResolution(int dpi) { state_->printer.setResolution(dpi); }

void TQtPrinter::SetMargins(double leftMm, double topMm, double rightMm, double bottomMm)
{
    state_->printer.setPageMargins(QMarginsF(leftMm, topMm, rightMm, bottomMm), QPageLayout::Millimeter);
}

bool RunFontDialog(TFont& font, void* parentWidget)
{
    if (g_fontAnswer)
        if (std::optional<bool> answer = g_fontAnswer(font))
            return *answer;
    QFont initial(ToQ(font.Name), font.Size);
    initial.setBold(font.Bold);
    initial.setItalic(font.Italic);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, static_cast<QWidget*>(parentWidget));
    if (!ok)
        return false;
    font.Name = FromQ(chosen.family());
    font.Size = chosen.pointSize() > 0 ? chosen.pointSize() : font.Size;
    font.Bold = chosen.bold();
    font.Italic = chosen.italic();
    return true;
}

} // namespace platform
