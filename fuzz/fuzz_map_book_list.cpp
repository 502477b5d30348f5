// Arbitrary bytes as the map-book list file ("TMBrakonMapBooksV7.txt") in
// the user's map-book folder: the catalogue fills its folder from whatever
// lines it can use and stops at the list's line limit, with folders nested
// as deep as the file says and never a fault.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "mapdata/modules/B8ModuleCatalogue.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/modules/tests/support/ModulesTestLocator.h"
#include "platform/core/Files.h"

namespace {

int Depth(TQC* node, int& items) {
    int deepest = 0;
    for (int i = 0; i < node->GetChildCount(); ++i) {
        ++items;
        if (auto* c = dynamic_cast<TQC*>(node->GetChild(i))) deepest = std::max(deepest, 1 + Depth(c, items));
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string user = fuzzsupport::ScratchFolder() + "/user/";
    static const std::string app = fuzzsupport::ScratchFolder() + "/app/";
    static const bool installed = [] {
        testsupport::ModulesTestLocator::Install(user, app);
        platform::ForceDirectories(user + "MapBooks");
        return true;
    }();
    (void)installed;
    fuzzsupport::WriteScratchFile(std::string("user/MapBooks/") + cB8MapBookListFile, data, size);
    auto folder = NewItem<TB8ModuleFolder>(nullptr, -1, "Map Books");
    FillMapBooks(folder.get(), "TM");
    int items = 0;
    if (Depth(folder.get(), items) > cB8MapBookListMaxLines || items > cB8MapBookListMaxLines) __builtin_trap();
    return 0;
}
