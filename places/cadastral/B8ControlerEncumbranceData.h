#pragma once
// The encumbrance category of every parcel ("TMDcdbTitle.enc" of the
// "DCDB" data folder), loaded once on first use and answered by bisection
// over the in-memory arrays, and the colour legend of the categories.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/QStrUtils.h"

class TB8GuiLegendViewerForm;

class TB8ControlerEncumbranceData {
public:
    static constexpr uint32_t kMagic = 0x14C92889;
    static constexpr int64_t kMaxFileSize = 30000000;

    TB8ControlerEncumbranceData();
    virtual ~TB8ControlerEncumbranceData();

    static TB8ControlerEncumbranceData* AccessInstance(int request);
    static TB8ControlerEncumbranceData* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    void RegisterMessageHandlers();
    void UnregisterMessageHandlers();

    // Loads once per run; true when parcels are known.
    bool EnsureLoaded();
    // Loads the file given (a failed load leaves nothing); for EnsureLoaded and tests.
    bool LoadFrom(const std::string& path);
    // 0..255, or -1 when not loaded or not listed.
    int CategoryOf(int32_t parcel) const;
    int32_t Count() const { return static_cast<int32_t>(Ids.size()); }
    const TQStringList& Names() const { return LegendNames; }
    bool WasLoadTried() const { return LoadTried; }

    // The legend page's lines.
    TQStringList LegendLines();
    void ShowLegend();
    TB8GuiLegendViewerForm* GetLegendForm() const { return LegendForm.get(); }
    // Shows the legend window; by default modally.
    std::function<void(TB8GuiLegendViewerForm&)> OnShowModal;

private:
    void Clear();

    std::vector<int32_t> Ids;
    std::vector<uint8_t> Categories;
    TQStringList LegendNames;
    bool LoadTried = false;
    std::unique_ptr<TB8GuiLegendViewerForm> LegendForm;
};
