#pragma once
// The map-style loader: replaces the live render queue's tree by a style the
// user picked, either a saved queue (".rqs", an item file whose root is a
// render queue) or a legend scheme (".sch", categories of vector-module
// layers from which folders of layer elements are built, with colour ramps
// over the contour layers). After every load, and whenever a scheme change
// is announced on the bus, the queue is given the elements of linked and
// served data.
//
// A saved queue is read into a spare queue first; only a load without error
// replaces the live tree, so a damaged or foreign file leaves the map as it
// was.
#include <cstdint>
#include <string>

#include "platform/core/Types.h"

class TQC;
class TQCRenderQueueBase;
class TQLegendCategories;
class TQLegendCategory;

class TB8ControlerScheme {
public:
    static TB8ControlerScheme* AccessInstance(int request);
    static TB8ControlerScheme* Instance() { return AccessInstance(1); }
    static void ReleaseInstance() { delete AccessInstance(0); } // the destructor forgets it
    // Leaves the bus.
    ~TB8ControlerScheme();

    // Stores the saved map styles root and the live queue, and ensures the
    // data elements on every msgSchemeChanged from now on.
    void Initialize(TQC* mapStylesRoot, TQCRenderQueueBase* queue);

    // A missing file is looked for through the file locator's "Schemes"
    // folders; then ".rqs" and ".sch" (any case) are loaded, any other
    // extension gives false. True when a style was loaded (msgSchemeChanged
    // is then posted); false without a queue or on a load error (ErrorText
    // says which).
    bool LoadScheme(const std::string& fileName);
    bool LoadRenderQueueFile(const std::string& fileName);
    bool LoadLegendScheme(const std::string& fileName);

    // Rebuilds the queue from the visible categories, by layer ID: contour
    // ids become folders of the contour layers coloured along the ramp,
    // every other id one layer element. Without visible categories the
    // queue is left as it is.
    void BuildFromLegend(TQCRenderQueueBase* queue, TQLegendCategories* categories);
    // Appends an element for the installed module layer with that layer ID
    // (or unique layer ID); nothing when the layer is absent or its module
    // disabled. Answers whether one was added.
    bool AddLegendLayer(TQC* parent, int32_t id, bool byUniqueID, TColor color, const TQLegendCategory& category);
    // Bus handler of msgSchemeChanged: the elements of linked data and of
    // served data when those roots hold anything.
    void EnsureDataElements();

    TQCRenderQueueBase* GetQueue() const { return Queue; }
    const std::string& GetErrorText() const { return ErrorText; }

private:
    TB8ControlerScheme() = default;
    void AddRampFolder(TQCRenderQueueBase* queue, int32_t firstID, int32_t lastID, const std::string& caption,
                       const TQLegendCategory& category);

    TQC* MapStylesRoot = nullptr;
    TQCRenderQueueBase* Queue = nullptr;
    std::string ErrorText;
    bool Subscribed = false;
    bool EnsuringElements = false; // set while the scheme-change handler runs
};
