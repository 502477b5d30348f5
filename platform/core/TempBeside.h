#pragma once
// A temporary file beside a target, for saving the target safely (write the
// temporary file, then rename it over the target). Its name is the target's
// name, a random part and the extension ("map.bmm.3f9a07c2.$$$"), and it is
// created exclusively: a file already there under any name, such as a user's
// own "map.bmm.$$$", is never opened, truncated or deleted by a save.
#include <string>
#include <string_view>

namespace platform {

// Creates a new, empty file beside the target (its permissions those of any
// new file) and answers its name; empty when none could be made (errno says
// why). The caller writes it by name and renames or deletes it.
std::string CreateTempFileBeside(std::string_view target, std::string_view extension = ".$$$");

} // namespace platform
