#pragma once
// A temporary file beside a target, for saving the target safely (write the
// temporary file, then rename it over the target). Its name is the target's
// name, a random part and the extension ("map.bmm.3f9a07c2.$$$"), and it is
// created exclusively: a file already there under any name, such as a user's
// own "map.bmm.$$$", is never opened, truncated or deleted by a save.
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

// Creates a new, empty file beside the target (its permissions those of any
// new file) and answers its name; empty when none could be made (errno says
// why). The caller writes it by name and renames or deletes it.
std::string CreateTempFileBeside(std::string_view target, std::string_view extension = ".$$$");

// The one maker of names beside a target, "<target>.<8 hex digits><extension>":
// make is tried with fresh names until it makes something under one (true),
// or fails (false) for another reason than the name being taken (errno
// EEXIST). Answers the name it made, empty when none (errno says why). make
// must take the name exclusively (O_EXCL, link), never replace a file.
std::string MakeNameBeside(std::string_view target, std::string_view extension,
                           bool (*make)(const std::string& name, void* context), void* context);
template <class Make>
std::string MakeNameBeside(std::string_view target, std::string_view extension, Make&& make) {
    using M = std::remove_reference_t<Make>;
    return MakeNameBeside(
        target, extension, [](const std::string& name, void* c) -> bool { return (*static_cast<M*>(c))(name); },
        static_cast<void*>(&make));
}

// Whether a name in the target's folder (without the folder) has the shape
// MakeNameBeside gives the target's names with the extension.
bool IsNameBeside(std::string_view target, std::string_view name, std::string_view extension);

} // namespace platform
