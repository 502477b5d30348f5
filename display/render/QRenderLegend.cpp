#include "display/render/QRenderElements.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"

void TQCBaseRenderElement::DrawLegendSample(platform::TCanvas& canvas, const TRect& sampleRect, const TRect& textRect)
{
    // The caption with a one-pixel grey shadow; size and style are the canvas's.
    canvas.Brush.Style = platform::bsClear;
    canvas.Font.Name = "Arial";
    const std::string caption = GetDisplayName();
    canvas.Font.Color = RGBColor(128, 128, 128);
    platform::CanvasTextRect(canvas, textRect, textRect.Left + 1, textRect.Top + 1, caption);
    canvas.Font.Color = clBlack;
    platform::CanvasTextRect(canvas, textRect, textRect.Left, textRect.Top, caption);
}
