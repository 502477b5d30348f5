#pragma once
// An application controller whose dialogs only record what they are asked,
// for tests of what the pages hand the program's dialogs to. Made for the
// test's scope when the process has no application controller yet.
#include <memory>
#include <string>
#include <vector>

#include "foundation/app/QAppControl.h"
#include "foundation/app/QAppServices.h"

struct RecordingDialogs : TQDialogService {
    std::vector<std::string> Asked; // message texts and dialog titles, in order
    TQMsgResult Answer = TQMsgResult::No;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons) override
    {
        Asked.push_back(text);
        return Answer;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override
    {
        Asked.push_back("colour dialog");
        return false;
    }
    bool ExecuteOpenDialog(TQOpenDialogState& state) override
    {
        Asked.push_back(state.Title);
        return false;
    }
};

class ScopedAppDialogs {
public:
    ScopedAppDialogs()
    {
        if (TQAppControl::AccessInstance(0))
            return;
        made_ = true;
        TQAppControl::Instance([]() -> TQAppControl* { return new App; });
    }
    ~ScopedAppDialogs()
    {
        if (made_)
            TQAppControl::ReleaseInstance();
    }
    ScopedAppDialogs(const ScopedAppDialogs&) = delete;
    ScopedAppDialogs& operator=(const ScopedAppDialogs&) = delete;

    // The recording service, or none when another controller was there first.
    RecordingDialogs* Dialogs() const
    {
        return made_ ? static_cast<RecordingDialogs*>(TQAppControl::AccessInstance(0)->DialogService()) : nullptr;
    }

private:
    struct App : TQAppControl {
        std::unique_ptr<TQDialogService> CreateDialogService() override { return std::make_unique<RecordingDialogs>(); }
    };
    bool made_ = false;
};
