#pragma once
// The shared, replaceable icon renderer. An icon is a text point (kind 5)
// whose index entry carries a 1-based icon number; the renderer places it on
// the view, draws it in one of seven display types (framed box, image of an
// icon sheet, button-like box, pin symbol of an image list), writes its
// label under it and reports both to the drawing element. Pin symbols
// (type 7) can be deferred into a draw list and drawn afterwards sorted by
// their bottom edge, so that lower pins overlap higher ones.
//
// The base draws nothing; the application creates the concrete renderer
// first through the same access function:
//
//     TB8ControlerRenderIconBase::Instance(&TB8ControlerRenderIcon::New);  // at start-up
//     auto* r = TB8ControlerRenderIconBase::Instance();                    // anywhere later
//
// Its settings persist between calls: each caller sets what it needs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/painters/QPaintLine32.h"
#include "mapdata/objects/QMOIconTypes.h"
#include "platform/core/Types.h"

struct TQMOPaintStruc;
class TQBitMapImageGrid;
class TQCItem;
class TQMOIconProxy;
namespace platform {
class TBitmap32;
class TImageList;
}

class TB8ControlerRenderIconBase;
class TB8IconDrawList;

// What DrawIcon draws with, and what it reports.
struct TB8IconRecord {
    bool ShowLabel = true;
    bool ShowIcon = true;
    bool ShowFrame = true;
    TColor FrameColor = 0x00FF00;
    TColor LabelColor = 0;
    int32_t First = 1;      // the object range of DrawIconObjects
    int32_t Count = 65535;
    TQMOIconProxy* Object = nullptr;
    int32_t Tag = 0;        // the object's index
    TRect Rect{};           // written by DrawIcon
    uint8_t DrawnType = 0;
    bool Defer = false;
    TB8IconDrawList* DrawList = nullptr;
};

using TQIconDrawnHook = std::function<void(TB8ControlerRenderIconBase&, const TB8IconRecord&)>;
// A written label, with the arguments of the vector renderer's text hook:
// (renderer, object, text, font name, style flags, angle, font height, rect,
// kind, tag).
using TQIconTextHook = std::function<void(TB8ControlerRenderIconBase&, void*, const std::string&, const std::string&,
                                          uint8_t, double, int32_t, const TRect&, uint8_t, int32_t)>;

class TB8IconDrawListItem {
public:
    TQMOIconProxy* Object = nullptr;
    int32_t IconNumber = -1;
    uint8_t DisplayType = 0;
    TRect Rect{};
    TRect WorldRect{};
    std::string Label;
    // The object's index in its collection, so that the symbol drawn later
    // reports the object it stands for.
    int32_t ObjectIndex = 0;
};

class TB8IconDrawList {
public:
    void Clear() { Items.clear(); }
    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    TB8IconDrawListItem& Item(int32_t index) { return *Items[static_cast<size_t>(index)]; }
    TB8IconDrawListItem& Add(TQMOIconProxy* object, int32_t iconNumber, const TRect& rect, const TRect& worldRect,
                             const std::string& label, uint8_t displayType, int32_t objectIndex);
    // Ascending pixel bottom edge; equal bottoms keep their order.
    void SortByBottom();

private:
    std::vector<std::unique_ptr<TB8IconDrawListItem>> Items;
};

class TB8ControlerRenderIconBase {
public:
    using CreateFn = TB8ControlerRenderIconBase* (*)();
    static TB8ControlerRenderIconBase* New() { return new TB8ControlerRenderIconBase(); }
    // Request 0 answers the instance (null when none), 1 answers it and
    // creates it from Create on first use (the base without one), 2 forgets
    // it; any other request raises "Illegal request %d in AccessInstance".
    static TB8ControlerRenderIconBase* AccessInstance(int request, CreateFn create = nullptr);
    static TB8ControlerRenderIconBase* Instance(CreateFn create = nullptr) { return AccessInstance(1, create); }
    static void ReleaseInstance() { delete AccessInstance(0); } // the destructor forgets it

    virtual ~TB8ControlerRenderIconBase();
    TB8ControlerRenderIconBase(const TB8ControlerRenderIconBase&) = delete;
    TB8ControlerRenderIconBase& operator=(const TB8ControlerRenderIconBase&) = delete;

    uint8_t DisplayType = irtZoomedIconSquare;
    // When false each collection supplies its label source / display type.
    bool FixedLabelSource = true;
    bool FixedDisplayType = true;
    uint8_t LabelSource = iltLayerName;
    std::string LabelText;
    TQIconDrawnHook IconDrawnHook;
    TQIconTextHook TextHook;

    virtual int32_t GetMaxIconSize() { return 32; }
    virtual int32_t GetMinIconSize() { return 32; }
    virtual void SetMaxIconSize(int32_t value) {}
    virtual void SetMinIconSize(int32_t value) {}
    virtual TQBitMapImageGrid* GetImageSet() { return nullptr; }
    virtual void SetImageSet(TQBitMapImageGrid* imageSet) {}
    virtual void GetIconRect(const TQMOPaintStruc& ps, uint8_t displayType, const TRect& worldRect, int32_t width,
                             int32_t height, TRect& rect);
    virtual void GetIconRectForType(const TQMOPaintStruc& ps, const TRect& worldRect, uint8_t displayType,
                                    TRect& rect);
    virtual bool DrawIcon(TQMOPaintStruc& ps, const TRect& worldRect, int32_t iconNumber, const std::string& label,
                          TB8IconRecord& record) {
        return false;
    }
    virtual bool DrawIconObjects(TQMOPaintStruc& ps, const uint8_t* block, TB8IconRecord& record) { return false; }
    virtual int32_t DrawIconList(TQMOPaintStruc& ps, TB8IconDrawList* list, TQBitMapImageGrid* imageSet,
                                 int32_t minSize, int32_t maxSize, uint8_t opacity, bool antiAlias, int32_t iconWidth,
                                 int32_t iconHeight) {
        return 0;
    }
    virtual int32_t DrawIconTree(TQMOPaintStruc& ps, TQCItem* root, TQBitMapImageGrid* imageSet, int32_t minSize,
                                 int32_t maxSize, uint8_t opacity, bool antiAlias, int32_t iconWidth,
                                 int32_t iconHeight, TB8IconDrawList* list) {
        return 0;
    }
    virtual bool DrawSingleIcon(TQMOPaintStruc& ps, const TRect& worldRect, TQBitMapImageGrid* imageSet,
                                int32_t index, uint8_t displayType, uint8_t opacity) {
        return false;
    }

protected:
    TB8ControlerRenderIconBase() = default;
};

class TB8ControlerRenderIcon : public TB8ControlerRenderIconBase {
public:
    static TB8ControlerRenderIconBase* New() { return new TB8ControlerRenderIcon(); }
    ~TB8ControlerRenderIcon() override;

    TQPaintLine32 LinePainter;
    TQBitMapImageGrid* ImageSet = nullptr; // not owned
    int32_t IconWidth = 0;
    int32_t IconHeight = 0;
    int32_t MinSize = 0;
    int32_t MaxSize = 0; // 0: no limit
    uint8_t Opacity = 255;
    TColor BoxColor;
    TB8IconRecord IconRecord;
    // Labels in "Arial", bold, 8 points.
    bool UseLabelFont = true;
    // The pin symbols of type 7 and the image drawn under each (not owned).
    platform::TImageList* SymbolList = nullptr;
    platform::TImageList* SymbolBaseList = nullptr;

    int32_t GetMaxIconSize() override { return MaxSize; }
    int32_t GetMinIconSize() override { return MinSize; }
    void SetMaxIconSize(int32_t value) override { MaxSize = value; }
    void SetMinIconSize(int32_t value) override { MinSize = value; }
    TQBitMapImageGrid* GetImageSet() override { return ImageSet; }
    // With a set, its cell size becomes the icon size and the larger side
    // the maximum size.
    void SetImageSet(TQBitMapImageGrid* imageSet) override;
    void GetIconRect(const TQMOPaintStruc& ps, uint8_t displayType, const TRect& worldRect, int32_t width,
                     int32_t height, TRect& rect) override;
    void GetIconRectForType(const TQMOPaintStruc& ps, const TRect& worldRect, uint8_t displayType,
                            TRect& rect) override;
    // True when the icon was drawn now (false outside the view or deferred).
    bool DrawIcon(TQMOPaintStruc& ps, const TRect& worldRect, int32_t iconNumber, const std::string& label,
                  TB8IconRecord& record) override;
    bool DrawIconObjects(TQMOPaintStruc& ps, const uint8_t* block, TB8IconRecord& record) override;
    int32_t DrawIconList(TQMOPaintStruc& ps, TB8IconDrawList* list, TQBitMapImageGrid* imageSet, int32_t minSize,
                         int32_t maxSize, uint8_t opacity, bool antiAlias, int32_t iconWidth,
                         int32_t iconHeight) override;
    // Answers the number of collections that drew something.
    int32_t DrawIconTree(TQMOPaintStruc& ps, TQCItem* root, TQBitMapImageGrid* imageSet, int32_t minSize,
                         int32_t maxSize, uint8_t opacity, bool antiAlias, int32_t iconWidth, int32_t iconHeight,
                         TB8IconDrawList* list) override;
    bool DrawSingleIcon(TQMOPaintStruc& ps, const TRect& worldRect, TQBitMapImageGrid* imageSet, int32_t index,
                        uint8_t displayType, uint8_t opacity) override;

protected:
    TB8ControlerRenderIcon();

private:
    void ApplySettings(TQBitMapImageGrid* imageSet, int32_t minSize, int32_t maxSize, uint8_t opacity,
                       bool antiAlias, int32_t iconWidth, int32_t iconHeight);
    // One collection of the tree; true when it drew anything.
    bool DrawCollection(TQMOPaintStruc& ps, TQMOIconProxy* collection, TQBitMapImageGrid* imageSet);
    void DrawFrame(platform::TBitmap32& bitmap, const TRect& rect, TColor color);
    void DrawImage(platform::TBitmap32& bitmap, const TRect& rect, int32_t index);
    void DrawShadow(platform::TBitmap32& bitmap, const TRect& rect);
    void DrawLabel(TQMOPaintStruc& ps, const TRect& rect, const std::string& label, uint8_t displayType,
                   const TB8IconRecord& record);
    std::string LabelFor(const uint8_t* block, int32_t index, const TRect& worldRect);
    TPoint Corners[4];
};
