#pragma once
// The map-style loader: replaces the live render queue's tree by a saved
// style (".rqs", an item file whose root is a render queue). The file is
// read into a spare queue first; only a load without error replaces the
// live tree, so a damaged or foreign file leaves the map as it was.
#include <string>

class TQC;
class TQCRenderQueueBase;

class TB8ControlerScheme {
public:
    static TB8ControlerScheme* AccessInstance(int request);
    static TB8ControlerScheme* Instance() { return AccessInstance(1); }
    static void ReleaseInstance() { AccessInstance(2); }
    ~TB8ControlerScheme();

    // Stores the saved map styles root and the live queue.
    void Initialize(TQC* mapStylesRoot, TQCRenderQueueBase* queue);
    // A missing file is looked for through the file locator's scheme
    // search. True when the live queue was replaced (msgSchemeChanged is
    // then posted); false for another extension, no queue or a load error
    // (ErrorText says which).
    bool LoadSchemeFile(const std::string& fileName);

    TQCRenderQueueBase* GetQueue() const { return Queue; }
    const std::string& GetErrorText() const { return ErrorText; }

private:
    TB8ControlerScheme() = default;
    TQC* MapStylesRoot = nullptr;
    TQCRenderQueueBase* Queue = nullptr;
    std::string ErrorText;
};
