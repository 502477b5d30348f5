#include "display/styles/B8ControlerScheme.h"

#include <filesystem>
#include <memory>

#include "display/render/QRenderElements.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QItemFile.h"

namespace {
TB8ControlerScheme*& TheInstance() {
    static TB8ControlerScheme* instance = nullptr;
    return instance;
}

std::string LowerExtension(const std::string& fileName) {
    std::string ext = std::filesystem::path(fileName).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}
} // namespace

TB8ControlerScheme* TB8ControlerScheme::AccessInstance(int request) {
    TB8ControlerScheme*& instance = TheInstance();
    switch (request) {
    case 0: return instance;
    case 1:
        if (!instance) instance = new TB8ControlerScheme();
        return instance;
    case 2:
        delete instance;
        instance = nullptr;
        return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

TB8ControlerScheme::~TB8ControlerScheme() {
    if (TheInstance() == this) TheInstance() = nullptr;
}

void TB8ControlerScheme::Initialize(TQC* mapStylesRoot, TQCRenderQueueBase* queue) {
    MapStylesRoot = mapStylesRoot;
    Queue = queue;
}

bool TB8ControlerScheme::LoadSchemeFile(const std::string& fileName) {
    ErrorText.clear();
    if (!Queue) return false;
    std::string path = fileName;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) path = TQControlerIO::Instance()->FindSchemeFile(fileName);
    if (LowerExtension(path) != ".rqs") return false; // legend schemes (".sch") are not read here
    // Into a spare queue of the live queue's class: the live tree changes
    // only when the whole file was read.
    std::unique_ptr<TQCItem> spareItem(Queue->ClassType().CreateInstance(nullptr, -1, "Scheme loader"));
    auto* spare = dynamic_cast<TQCRenderQueueBase*>(spareItem.get());
    if (!spare) return false;
    int32_t callerValue = 0;
    std::string error;
    try {
        if (!LoadItemFromFile(spare, 0, callerValue, Queue->ClassType().GetClassCode(), true, true, path, false, false,
                              error) ||
            !error.empty()) {
            ErrorText = error.empty() ? "The map style could not be read." : error;
            return false;
        }
    } catch (const std::exception& e) {
        ErrorText = e.what();
        return false;
    }
    const bool was = Queue->GetNotifyDisabled();
    Queue->SetNotifyDisabled(true);
    Queue->ClearChildren();
    while (spare->GetChildCount() > 0) {
        TQCItem* child = spare->GetChild(0);
        spare->RemoveChild(child, false);
        Queue->InsertChild(child, -1, true);
    }
    if (auto* stored = dynamic_cast<TB8RenderQueueBase*>(spare)) Queue->SetBackgroundColor(stored->GetStoredBackgroundColor());
    Queue->SetNotifyDisabled(was);
    Queue->Notify(Queue, cfLoaded, true);
    TB8ControlerMsg::Instance()->Post(this, {msgSchemeChanged});
    return true;
}
