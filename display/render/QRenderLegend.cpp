#include "display/render/QRenderElements.h"

void TQCBaseRenderElement::DrawLegendSample(platform::TCanvas&, const TRect&, const TRect&) {}
