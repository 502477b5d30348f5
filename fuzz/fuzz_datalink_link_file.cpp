// Data-link link files (".dlc"): arbitrary bytes loaded as the link file of
// a book of three sheets. Nothing may crash or read outside the data; a
// refused file changes no sheet; whatever was read saves and reads back as
// the same configurations.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "extensions/datalink/B8DataLinkFile.h"
#include "extensions/datalink/B8DataLinkSheetCfg.h"
#include "extensions/datalink/tests/support/LinkCfgText.h"

namespace {

struct TBook {
    std::vector<std::unique_ptr<TBNDataLinkSheetCfg>> Owned;
    std::vector<TBNDataLinkSheetCfg*> Cfgs;
    TBook() {
        for (int i = 0; i < 3; ++i) {
            Owned.push_back(NewItem<TBNDataLinkSheetCfg>(nullptr, -1, "LinkCfg"));
            Cfgs.push_back(Owned.back().get());
        }
        // The second sheet linked, so that an unchanged sheet is not a fresh one.
        Cfgs[1]->SelectLinkType(1);
        Cfgs[1]->SetColumnSheetIndex(1, 4);
        Cfgs[1]->SetRowIgnored(3, true);
    }
    std::vector<std::string> Stored() {
        std::vector<std::string> out;
        for (TBNDataLinkSheetCfg* c : Cfgs) out.push_back(testsupport::LinkCfgText(c));
        return out;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(kDataLinkFileLimit))
        return 0;
    TBook book;
    const auto before = book.Stored();
    if (!UnpackDataLinkFile(data, size, book.Cfgs)) {
        if (book.Stored() != before)
            std::abort();
        return 0;
    }
    // What was read writes a file that reads back the same.
    const std::vector<uint8_t> file = PackDataLinkFile(book.Cfgs);
    TBook again;
    if (!UnpackDataLinkFile(file.data(), file.size(), again.Cfgs))
        std::abort();
    if (again.Stored() != book.Stored())
        std::abort();
    return 0;
}
