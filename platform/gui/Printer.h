#pragma once
// The printer in the manner of the old platform: a list of printers with one
// selected (index -1 for none), its orientation, the device capabilities a
// page is laid out with (paper size and the printable area's offset in
// device pixels, the resolution), a document title, begin and end of the
// document, and the page canvas, which takes images stretched into place
// without smoothing. The list is the system's (CUPS) printers followed by
// "Print to PDF", so a machine without printers can still print (the
// printing command asks for the PDF's name). Tests install a printer of
// their own (SetPrinter) or print to a PDF file.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class QPrinter;

namespace platform {

class TBitmap32;
struct TFont;

// PHYSICALWIDTH, PHYSICALHEIGHT, PHYSICALOFFSETX, PHYSICALOFFSETY, LOGPIXELSX, LOGPIXELSY.
struct TPrinterCaps {
    int PhysicalWidth = 0;
    int PhysicalHeight = 0;
    int PhysicalOffsetX = 0;
    int PhysicalOffsetY = 0;
    int LogPixelsX = 0;
    int LogPixelsY = 0;
};

class TPrinter {
public:
    virtual ~TPrinter() = default;
    virtual std::vector<std::string> Printers() = 0;
    virtual int PrinterIndex() const = 0;
    virtual void SetPrinterIndex(int index) = 0;
    virtual bool Landscape() const = 0;
    virtual void SetLandscape(bool value) = 0;
    virtual TPrinterCaps Caps() = 0;
    std::string Title;
    // False when the document cannot be started.
    virtual bool BeginDoc() = 0;
    // Ends the document; false when the page or the document failed.
    virtual bool EndDoc() = 0;
    // Drops a document that cannot be finished (drawing it raised): nothing
    // of it is printed, and a file the printer writes stays as it was.
    virtual void AbortDoc() = 0;
    virtual bool Printing() const = 0;
    // The page canvas, whose origin is the printable area's top-left corner:
    // the source part of the image stretched into dest without smoothing;
    // transparent pixels leave the page as it is.
    virtual void DrawImage(const TRect& dest, const TBitmap32& image, const TRect& source) = 0;
    // Text on the page with its top-left corner at (x, y), the font's size in
    // points at the printer's resolution; and the size a text takes.
    virtual void DrawText(int x, int y, const std::string& text, const TFont& font) = 0;
    virtual TPoint TextExtent(const std::string& text, const TFont& font) = 0;
    // The print-setup dialog; true when confirmed.
    virtual bool SetupDialog() = 0;
    // The file the selected printer writes when it prints into a file (the
    // PDF printer), Windows-1252; empty for a printer that prints on paper.
    // A document replaces that file only when it is complete.
    virtual std::string OutputFileName() const { return {}; }
    virtual void SetOutputFileName(const std::string& fileName) {}
};

// The installed printer; the Qt printer is made on first use.
TPrinter* Printer();
// A printer of the caller's (not owned) takes the place of the Qt one; null
// returns to it.
void SetPrinter(TPrinter* printer);

// The printer over Qt PrintSupport.
class TQtPrinter : public TPrinter {
public:
    TQtPrinter();
    ~TQtPrinter() override;
    std::vector<std::string> Printers() override;
    int PrinterIndex() const override { return index_; }
    void SetPrinterIndex(int index) override;
    bool Landscape() const override;
    void SetLandscape(bool value) override;
    TPrinterCaps Caps() override;
    bool BeginDoc() override;
    bool EndDoc() override;
    void AbortDoc() override;
    bool Printing() const override;
    void DrawImage(const TRect& dest, const TBitmap32& image, const TRect& source) override;
    void DrawText(int x, int y, const std::string& text, const TFont& font) override;
    TPoint TextExtent(const std::string& text, const TFont& font) override;
    bool SetupDialog() override;

    std::string OutputFileName() const override;
    // The PDF printer's file (Windows-1252), the resolution and the margins
    // in millimetres (the printable area's offset); for the PDF printer.
    void SetOutputFileName(const std::string& fileName) override;
    void SetResolution(int dpi);
    void SetMargins(double leftMm, double topMm, double rightMm, double bottomMm);
    QPrinter* Device() const;
    // Tests: the printer list holds one paper printer of this name before
    // the PDF printer, and what a job sends it lands in jobFile instead of
    // a queue, written by the PDF engine that Qt's queue engine builds on
    // (as a queue with a file backend would receive it).
    void SetPaperPrinterForTests(const std::string& name, const std::string& jobFile);

private:
    bool PdfPrinter() const;
    struct State;
    State* state_;
    int index_ = -1;
};

// While set, the print-setup dialog asks this instead of opening a window.
using PrinterDialogAnswer = std::function<std::optional<bool>(TPrinter&)>;
void SetPrinterDialogAnswer(PrinterDialogAnswer answer);

// The font dialog: starts with Font; true when confirmed (Font holds the
// choice). A test answers through SetFontDialogAnswer and no window opens.
bool RunFontDialog(TFont& font, void* parentWidget = nullptr);
using FontDialogAnswer = std::function<std::optional<bool>(TFont&)>;
void SetFontDialogAnswer(FontDialogAnswer answer);

} // namespace platform
