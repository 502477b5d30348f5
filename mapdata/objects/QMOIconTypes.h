#pragma once
// How icons and their labels are drawn: stored as ordinals by the icon
// collections and folders and read by the icon renderer.
#include <cstdint>

enum TQIconsRenderType : uint8_t {
    irtUnknown,
    irtZoomedSquare,
    irtZoomedIconSquare,
    irtSimpleIcon,
    irtIconPin,
    irtZoomedSquareBtn,
    irtZoomedIconSquareBtn,
    irtPinAndShadow,
};
enum TQIconFolderRenderType : uint8_t { ifrtDefault, ifrtLayerControlled, ifrtZoomedIconSquare, ifrtPinAndShadow };
enum TQIconLabelType : uint8_t { iltNone, iltLayerName, iltIconPosition, iltIconText };
