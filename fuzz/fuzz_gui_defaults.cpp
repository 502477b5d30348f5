// Arbitrary bytes as a GUI defaults file: the reader must never crash, and a
// file it takes leaves only values its lines can give.
#include "fuzz/FuzzSupport.h"
#include "shell/settings/B8ControlerSettings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::WriteScratchFile("TMBrakonGUIDefaults.txt", data, size);
    TB8ControlerSettings settings;
    settings.LoadGUIDefaults(path);
    // Colours keep to 24 bits whatever the file says.
    if (settings.TreeviewColor > 0xFFFFFF || settings.TreeviewStaticTextColor > 0xFFFFFF)
        std::abort();
    return 0;
}
