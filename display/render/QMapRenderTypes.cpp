/*
 * Turns an icon label type's ordinal into its fixed caption; values outside the known four get a
 * fallback.
 */
#include "display/render/QMapRenderTypes.h"

std::string IconLabelTypeCaption(int value)
{
    switch (value) {
    case iltNone: return "No Label";
    case iltLayerName: return "Layer Name";
    case iltIconPosition: return "Icon Location";
    case iltIconText: return "Icon Text";
    default: return "Unknown Type";
    }
}
