#pragma once
// The road network renderer. Roads come in classes (1 Unmetalled, 2 Metalled,
// 3 One Way, 4 Sealed, 5 Urban Main, 6 Highway), each one vector-module
// layer. A render first collects, class by class, every road that touches
// the view as a pixel polyline (clipped to the view, cut where the render
// context's point buffer fills) with its class and name; then draws all of
// them twice through the vector renderer, a darker and wider casing and then
// a lighter inner line, so that higher classes lie on top and crossings
// join; and last writes one label per distinct name along its road.
//
// The collected parts live in three buffers reused from render to render.
// A quick pass (dragging) loads no cells and draws 1-pixel casing lines only.
//
//     auto* roads = TQControlerRoadNetwork::Instance(&TB8ControlerRoadNetwork::New);
//     roads->PrepareClasses();            // when the element prepares
//     roads->Class(6).Thickness = 6; ...  // the element's styles
//     roads->CollectRoads(ps); roads->DrawRoads(ps, ...); roads->DrawRoadLabels(ps, ...);
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/painters/QControlerRenderVectorBase.h"
#include "platform/core/Types.h"

class TDMOLayerProxy;
class TDMOProxy;
struct TQMOPaintStruc;
namespace platform {
class TQCGDIPContext;
}

class TQControlerRoadNetwork {
public:
    using CreateFn = TQControlerRoadNetwork* (*)();
    static TQControlerRoadNetwork* New() { return new TQControlerRoadNetwork(); }
    // Request 0 answers the instance (null when none), 1 answers it and
    // creates it from Create on first use, 2 frees it; others raise
    // "Illegal request %d in AccessInstance".
    static TQControlerRoadNetwork* AccessInstance(int request, CreateFn create = nullptr);
    static TQControlerRoadNetwork* Instance(CreateFn create = nullptr) { return AccessInstance(1, create); }
    static void ReleaseInstance() { AccessInstance(2); }

    virtual ~TQControlerRoadNetwork();
    TQControlerRoadNetwork(const TQControlerRoadNetwork&) = delete;
    TQControlerRoadNetwork& operator=(const TQControlerRoadNetwork&) = delete;

    static constexpr int kMaxClasses = 6;

    struct TRoadClass {
        TDMOLayerProxy* Layer = nullptr;
        int32_t LayerID = -1;
        int32_t Value = 0;
        TColor Color = 0;
        int8_t Thickness = 0; // pixels; below 0 the class is not drawn
        bool ShowNames = false;
    };

    // One collected part: its class, points and name in the buffers.
    struct TRoadPart {
        uint8_t Class = 0;
        uint32_t PointOffset = 0; // points, not bytes
        uint16_t PointCount = 0;
        uint32_t NameOffset = 0;
        uint8_t NameLength = 0;
    };

    virtual TDMOLayerProxy* GetClassLayer(int k) { return nullptr; }
    virtual int GetClassCount() { return kMaxClasses; }
    virtual int32_t GetClassLayerID(int k) { return -1; }
    virtual int32_t GetClassValue(int k) { return 0; }
    virtual TColor GetClassDefaultColor(int k);

    // Resets every class record from the defaults and finds its layer; true
    // when any class has one.
    bool PrepareClasses();
    // The class record k (1-based; an out-of-range k gives a spare record).
    TRoadClass& Class(int k);

    // The number of collected parts.
    int32_t CollectRoads(TQMOPaintStruc& ps);
    // The number of collected parts (0: nothing drawn). Event is the drawing
    // element's recorder, called for the casing pass only.
    int32_t DrawRoads(TQMOPaintStruc& ps, TColor background, const TQRecordPointsHook& event, uint8_t opacity,
                      bool antiAlias);
    // The number of labels written.
    int32_t DrawRoadLabels(TQMOPaintStruc& ps, TColor textColor, uint8_t opacity, bool useGDIPlus, bool onePerName,
                           int32_t size, const std::string& fontName);

    // The casing (pass 1) and inner (pass 2) colours of a class colour.
    static TColor CasingColor(TColor color);
    static TColor InnerColor(TColor color);

    int32_t PartCount() const { return static_cast<int32_t>(parts_.size()); }
    const TRoadPart& Part(int32_t i) const { return parts_[size_t(i)]; }
    const TPoint* PartPoints(int32_t i) const { return points_.data() + parts_[size_t(i)].PointOffset; }
    std::string PartName(int32_t i) const;

    // Empties the collected parts (their buffers are kept).
    void ClearRoads();
    // Appends a part from the render context's point buffer with the
    // current class and name (the road walk's emit routine).
    void AddRoadPart(TQMOPaintStruc& ps, int32_t count);
    // Collects the roads of one block (size readable bytes, points packed in
    // the mode) as class k, added to the parts collected so far; no more
    // points in all than the block's data area has room for.
    void CollectBlock(TQMOPaintStruc& ps, const uint8_t* block, size_t size, uint8_t mode, int k);
    // Walks one road's points (packed in the mode) into parts.
    void WalkRoad(TQMOPaintStruc& ps, const uint8_t* data, int32_t count, uint8_t mode, const TRect& bounds);

protected:
    TQControlerRoadNetwork();

private:
    std::array<TRoadClass, kMaxClasses + 1> classes_{};
    TRoadClass spare_{};
    std::vector<TRoadPart> parts_;
    std::vector<TPoint> points_;
    std::vector<char> names_;
    std::unique_ptr<platform::TQCGDIPContext> gdip_;
    std::vector<TDMOProxy*> sets_;
    std::vector<int32_t> labelled_;
    std::vector<TPoint> ownBuffer_;
    // The walk's state.
    uint8_t currentClass_ = 0;
    std::string currentName_;
    int32_t buffered_ = 0;

    void CollectClassRoads(TQMOPaintStruc& ps, const std::vector<TDMOProxy*>& sets, int k);
    void Emit(TQMOPaintStruc& ps);
    void Buffer(TQMOPaintStruc& ps, TPoint p);
};
