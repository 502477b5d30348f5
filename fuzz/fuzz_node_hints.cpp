// Arbitrary bytes as a node hints file, applied to the settings trees: no
// crash, no hang, whatever the lines hold.
#include "fuzz/FuzzSupport.h"
#include "shell/settings/B8ControlerSettings.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::WriteScratchFile("BrakonNodeHints.txt", data, size);
    TB8ControlerSettings settings;
    // Nodes to find: a folder and a node under the Settings tree.
    TB8SettingTree* tree = settings.Tree(TB8ControlerSettings::tSettings);
    TB8SettingFolder* folder = AddSettingFolder(tree, 311000, "Advanced");
    AddCheckSetting(folder, 311301, "Restore last View", true, nullptr);
    settings.LoadNodeHints(path);
    // The parser alone on the same lines, header or not.
    std::string line;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            TB8NodeHint hint;
            ParseNodeHintLine(line, hint);
            line.clear();
        } else {
            line += static_cast<char>(data[i]);
        }
    }
    return 0;
}
