#pragma once
// Small builders the sidebar's tests share: an item of a class added under a
// parent, a block of map data given to a map-object collection, and dialogs
// that answer every question the same way and note what was asked.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/app/QAppServices.h"
#include "foundation/objects/QCItem.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/objects/QMOBlock.h"

namespace testsupport {

template <typename T>
T* Add(TQC* parent, const std::string& name)
{
    auto item = NewItem<T>(nullptr, -1, name);
    T* raw = item.get();
    parent->AdoptChild(std::move(item));
    return raw;
}

inline void SetBlock(TQCBaseMO* c, const TQMOBlock& b) { c->SetMapData(static_cast<int32_t>(b.size()), b.data()); }

struct FakeDialogs : TQDialogService {
    TQMsgResult Answer = TQMsgResult::Yes;
    std::vector<std::pair<std::string, TQMsgKind>> Asked;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind kind, TQMsgButtons) override
    {
        Asked.emplace_back(text, kind);
        return Answer;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    // The file every file dialog answers with; none: every one is cancelled.
    std::string FileAnswer;
    bool ExecuteOpenDialog(TQOpenDialogState& state) override
    {
        if (FileAnswer.empty())
            return false;
        state.FileName = FileAnswer;
        return true;
    }
};

} // namespace testsupport
