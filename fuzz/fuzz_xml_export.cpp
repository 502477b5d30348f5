// Random trees of items, with names and values of any bytes and nesting
// deeper than a file may hold, written as XML: the text is always
// well-formed UTF-8 (expat reads it whole), and a container's text is its
// own element around its children's text. With BRAKON_FUZZ_XML_SAMPLES
// naming a folder, a sample of the texts is kept there for xmllint.
#include "foundation/app/QCursorManager.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "fuzz/FuzzItems.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <expat.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool Done() const { return p_ >= end_; }
    uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    std::string Text()
    {
        size_t n = Byte() % 24;
        if (n > static_cast<size_t>(end_ - p_))
            n = static_cast<size_t>(end_ - p_);
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return s;
    }
    double Number()
    {
        uint8_t raw[8] = {};
        for (uint8_t& b : raw)
            b = Byte();
        double v;
        std::memcpy(&v, raw, sizeof v);
        return v;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

constexpr int kMaxItems = 2000;
constexpr int kMaxDepth = 1200;

void FillLeaf(FuzzLeaf* leaf, Bytes& in, const std::vector<TQCItem*>& items)
{
    leaf->SetDisplayName(in.Text());
    leaf->S = in.Text();
    leaf->LX = in.Text();
    for (int i = in.Byte() % 4; i > 0; --i)
        leaf->T.push_back(in.Text());
    for (int i = in.Byte() % 3; i > 0; --i)
        leaf->BIN.push_back(in.Byte());
    for (long double& n : leaf->N)
        n = in.Number();
    leaf->B = in.Byte() & 1;
    const uint8_t link = in.Byte();
    if (link & 1 && !items.empty())
        leaf->L = items[(link >> 1) % items.size()];
    static const TQCItemClass* const classes[] = {nullptr, &FuzzFolder::StaticClass(), &FuzzLeaf::StaticClass(),
                                                  &TQCItem::StaticClass()};
    leaf->LT = classes[in.Byte() % 4];
}

bool WellFormed(const std::string& xml)
{
    XML_Parser parser = XML_ParserCreate("UTF-8");
    const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

void KeepSample(const std::string& xml)
{
    static const char* folder = std::getenv("BRAKON_FUZZ_XML_SAMPLES");
    static uint64_t count = 0, kept = 0;
    if (!folder || kept >= 400 || (count++ > 100 && count % 1009 != 0))
        return;
    std::ofstream(std::string(folder) + "/sample-" + std::to_string(kept++) + ".xml", std::ios::binary) << xml;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    {
        // Without notices, which climb the whole chain for every change of
        // a deep item and are no part of what the export reads.
        auto root = NewItem<FuzzFolder>(nullptr, 1, in.Text());
        root->SetNotifyDisabled(true);
        std::vector<TQC*> path{root.get()};
        std::vector<TQCItem*> items;
        while (!in.Done() && static_cast<int>(items.size()) < kMaxItems) {
            TQC* current = path.back();
            switch (in.Byte() % 5) {
            case 0:
                if (static_cast<int>(path.size()) < kMaxDepth) {
                    auto* folder = NewItem<FuzzFolder>(current, 0, in.Text()).release();
                    folder->SetNotifyDisabled(true);
                    current->AdoptChild(std::unique_ptr<TQCItem>(folder));
                    items.push_back(folder);
                    path.push_back(folder);
                }
                break;
            case 1: {
                auto* leaf = NewItem<FuzzLeaf>(current, 0, "").release();
                leaf->SetNotifyDisabled(true);
                current->AdoptChild(std::unique_ptr<TQCItem>(leaf));
                FillLeaf(leaf, in, items);
                items.push_back(leaf);
                break;
            }
            case 2:
                if (path.size() > 1)
                    path.pop_back();
                break;
            case 3: current->SetDisplayName(in.Text()); break;
            default: path.resize(1); break;
            }
        }
        const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        const std::string whole = root->ExportXML(true, declaration);
        const std::string alone = root->ExportXML(false, "");
        if (!WellFormed(whole) || !WellFormed(alone))
            __builtin_trap();
        // The whole text is the item's element around its children's text.
        const std::string close = "</FuzzFolder>";
        const std::string head = alone.substr(0, alone.size() - close.size());
        if (whole.compare(0, declaration.size(), declaration) != 0 ||
            whole.compare(declaration.size(), head.size(), head) != 0 ||
            whole != declaration + head + root->ExportChildrenXML() + close)
            __builtin_trap();
        KeepSample(whole);
        // Free deep trees from the bottom up: a container goes once it is empty.
        std::vector<TQC*> stack{root.get()};
        while (!stack.empty()) {
            TQC* c = stack.back();
            if (c->GetChildCount() == 0) {
                stack.pop_back();
                if (c != root.get())
                    delete c;
                continue;
            }
            TQCItem* last = c->GetChild(c->GetChildCount() - 1);
            auto* folder = dynamic_cast<TQC*>(last);
            if (folder && folder->GetChildCount() > 0)
                stack.push_back(folder);
            else
                delete last;
        }
    }
    TQObserverManager::ReleaseInstance();
    TQUniqueIDManager::ReleaseInstance();
    TQCursorManager::ReleaseInstance();
    return 0;
}
