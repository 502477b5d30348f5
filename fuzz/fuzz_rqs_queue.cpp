// Loads arbitrary bytes as a saved map style (".rqs") into a live product
// queue: a file that does not load leaves the live queue as it was; one
// that does gives a tree of render elements and folders (the factory's
// classes) that can be reset and flushed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "display/render/B8RenderQueue.h"
#include "display/render/QRenderElements.h"
#include "display/styles/B8ControlerScheme.h"
#include "foundation/objects/QCTraveler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_rqs_queue_" + std::to_string(getpid()) + ".rqs";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Live");
    auto* keep = static_cast<TQC*>(queue->AddChildByClassIndex(0));
    keep->SetDisplayName("Kept");
    TB8ControlerScheme* scheme = TB8ControlerScheme::Instance();
    scheme->Initialize(nullptr, queue.get());
    if (!scheme->LoadScheme(path)) {
        if (queue->GetChildCount() != 1 || queue->GetChild(0) != keep) __builtin_trap();
    } else {
        for (TQCFastTraveler t(queue.get()); !t.Done; t.Next())
            if (!dynamic_cast<TQCBaseRenderElementFolder*>(t.Current) &&
                !dynamic_cast<TQCBaseRenderElement*>(t.Current))
                __builtin_trap();
        queue->FlushElements(true);
        queue->FlushElements(false);
        queue->ResetAll();
    }
    return 0;
}
