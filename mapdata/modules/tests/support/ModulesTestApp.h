#pragma once
// An application controller whose program, application and user folders lie
// in a fresh temporary folder, for tests that locate installed data files.
#include <string>
#include <vector>

#include "foundation/app/QAppControl.h"
#include "foundation/files/QFileUtils.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"

namespace testsupport {

class ModulesTestApp : public TQAppControl {
public:
    std::string Root;
    std::string ExeFolder() override { return Root + "exe/"; }
    std::string AppFolder() override { return Root + "app/"; }
    std::string UserFolder() override { return Root + "user/"; }
    void GetAppInfo(TQAppInfo& info) override {
        info.productId = 8446;
        info.name = "Brakon";
        info.version = "8.42";
    }

    // Installs a fresh instance over the given folder (its exe, app and user
    // folders are made).
    static ModulesTestApp* Install(const std::string& root) {
        TQAppControl::ReleaseInstance();
        auto* app = static_cast<ModulesTestApp*>(
            TQAppControl::Instance([]() -> TQAppControl* { return new ModulesTestApp; }));
        app->Root = root;
        for (const char* f : {"exe", "app", "user"}) platform::ForceDirectories(root + f);
        return app;
    }

    // The texts of a log's text records, oldest first.
    std::vector<std::string> Texts(int log, int code) const {
        std::vector<std::string> texts;
        for (const TQLogRecord& r : LogRecords(log))
            if (r.kind == 1 && r.code == code) texts.push_back(LogText(r.id));
        return texts;
    }
};

} // namespace testsupport
