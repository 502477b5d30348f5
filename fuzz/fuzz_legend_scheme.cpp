// Arbitrary bytes as a legend scheme (".sch"): a file that is no scheme
// gives no root and an error text; one that loads lists its visible
// categories, is built into a render queue and saves to a file that loads
// again with as many categories.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "display/render/B8RenderQueue.h"
#include "display/styles/B8ControlerScheme.h"
#include "display/styles/QLegendCategories.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::WriteScratchFile("fuzz.sch", data, size);
    std::string error;
    std::unique_ptr<TQLegendCategories> root;
    try {
        root.reset(LoadLegendScheme(path, error));
    } catch (const std::exception&) {
        return 0; // the program's own errors are caught by its callers
    }
    if (!root) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    const size_t visible = VisibleCategoriesByLayer(root.get()).size();
    auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Live");
    TB8ControlerScheme::Instance()->BuildFromLegend(queue.get(), root.get());
    const std::string again = fuzzsupport::ScratchFolder() + "/again.sch";
    if (!SaveLegendScheme(root.get(), again, error)) return 0;
    std::unique_ptr<TQLegendCategories> back(LoadLegendScheme(again, error));
    if (!back || VisibleCategoriesByLayer(back.get()).size() != visible) __builtin_trap();
    return 0;
}
