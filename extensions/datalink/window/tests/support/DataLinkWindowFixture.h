#pragma once
// What each test of the data-link window sets up as the program does before
// the window is made: the decimal point '.', the NZTM projection, the
// window's factory installed; and undoes after, in reverse. A scratch
// folder of the test's own, and file dialogs answered by name.
#include "extensions/datalink/B8ControlerDatalink.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "platform/core/Locale.h"
#include "platform/gui/FileDialog.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace datalink_window_support {

class WindowScope {
public:
    // `scratch` names the scratch folder ("dlwin" makes /tmp/dlwinXXXXXX).
    void Open(const std::string& scratch) {
        SavedSeparator = platform::DecimalSeparator();
        platform::SetDecimalSeparator('.');
        Projection = TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
        Projection->CurrentProjection = mpNZTM;
        InstallDataLinkWindow();
        std::string tmpl = "/tmp/" + scratch + "XXXXXX";
        Dir = mkdtemp(tmpl.data());
    }
    void Close() {
        platform::SetFileDialogAnswer(nullptr);
        TB8ControlerDatalink::ReleaseInstance();
        TB8ControlerDatalink::WindowFactory() = nullptr;
        delete Projection;
        Projection = nullptr;
        platform::SetDecimalSeparator(SavedSeparator);
        std::filesystem::remove_all(Dir);
    }

    std::string Dir;

private:
    char SavedSeparator = '.';
    TQControlerMapDataProjection* Projection = nullptr;
};

// The next file dialogs answer this file, as if the user chose it.
inline void AnswerFileDialog(const std::string& name) {
    platform::SetFileDialogAnswer([name](platform::FileDialogSpec& spec) -> std::optional<bool> {
        spec.FileName = name;
        return true;
    });
}

} // namespace datalink_window_support
