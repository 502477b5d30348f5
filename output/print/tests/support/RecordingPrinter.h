#pragma once
// A printer that keeps what is sent to it: the document's title, begin and
// end, and every image with its destination and source rectangles (and a
// copy of the source pixels). Installed as the platform's printer for as long
// as it lives.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gui/Printer.h"

class RecordingPrinter : public platform::TPrinter {
public:
    struct Sent {
        TRect Dest;
        TRect Source;
        int ImageWidth, ImageHeight;
        uint32_t FirstPixel;
    };

    RecordingPrinter() { platform::SetPrinter(this); }
    ~RecordingPrinter() override { platform::SetPrinter(nullptr); }

    std::vector<std::string> Names{"Test Printer"};
    int Index = 0;
    bool IsLandscape = true;
    platform::TPrinterCaps CapsValue{6000, 4000, 0, 0, 600, 600};
    bool FailEnd = false;
    bool ThrowAtBegin = false; // the printer goes away as the document begins
    int Begun = 0, Ended = 0;
    std::string TitleAtBegin;
    std::vector<Sent> Images;

    int PrinterAsks = 0; // calls of Printers
    std::vector<std::string> Printers() override
    {
        ++PrinterAsks;
        return Names;
    }
    int PrinterIndex() const override { return Index; }
    void SetPrinterIndex(int index) override { Index = index; }
    bool Landscape() const override { return IsLandscape; }
    void SetLandscape(bool value) override { IsLandscape = value; }
    platform::TPrinterCaps Caps() override { return Index < 0 ? platform::TPrinterCaps{} : CapsValue; }
    bool BeginDoc() override
    {
        ++Begun;
        TitleAtBegin = Title;
        if (ThrowAtBegin)
            throw std::runtime_error("the printer went away");
        printing_ = true;
        return true;
    }
    bool EndDoc() override
    {
        ++Ended;
        printing_ = false;
        return !FailEnd;
    }
    int Aborted = 0;
    void AbortDoc() override
    {
        ++Aborted;
        printing_ = false;
    }
    bool Printing() const override { return printing_; }
    void DrawImage(const TRect& dest, const platform::TBitmap32& image, const TRect& source) override
    {
        Images.push_back({dest, source, image.Width(), image.Height(),
                          image.Width() > 0 ? image.Pixel(source.Left, source.Top) : 0u});
    }
    struct Text {
        int X, Y;
        std::string Value;
        int Size;
    };
    std::vector<Text> Texts;
    void DrawText(int x, int y, const std::string& text, const platform::TFont& font) override
    {
        Texts.push_back({x, y, text, font.Size});
    }
    // Characters half as wide as high, the height the font's size at the resolution.
    TPoint TextExtent(const std::string& text, const platform::TFont& font) override
    {
        const int h = font.Size * CapsValue.LogPixelsY / 72;
        return {static_cast<int>(text.size()) * h / 2, h};
    }
    bool SetupDialog() override { return true; }

private:
    bool printing_ = false;
};
