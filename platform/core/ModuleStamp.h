#pragma once
// The build a module belongs to. The program and each module it opens are
// compiled with one stamp (made once per build folder) and add to it the
// sizes of the types they hand each other; the module answers its text from
// an entry, and the program opens only a module whose text is its own. A
// module of another build, or one built against other types, would call
// through other tables and read other layouts.
#include <string>

#include "BrakonBuildStamp.h"

namespace platform {

inline constexpr const char kBuildStamp[] = BRAKON_BUILD_STAMP;

// The module's entry answering its text: the build stamp, a line break and
// what it passes across.
inline constexpr const char kModuleStampEntry[] = "BrakonModuleStamp";
using TModuleStamp = const char* (*)();

// "name size/alignment;" of one type passed across.
#define BRAKON_LAYOUT_OF(...) \
    (std::string(#__VA_ARGS__ " ") + std::to_string(sizeof(__VA_ARGS__)) + "/" + std::to_string(alignof(__VA_ARGS__)) + ";")

// The stamp with what a module and the program pass across.
inline std::string ModuleStampText(const std::string& passed) { return std::string(kBuildStamp) + "\n" + passed; }

// Why the module at `path` is refused (empty: it is this build's); `theirs`
// is its stamp entry, null where it has none.
inline std::string ModuleStampRefusal(TModuleStamp theirs, const std::string& ours, const std::string& path) {
    if (!theirs) return path + " belongs to another build of Brakon (it carries no build stamp)";
    const std::string text = theirs();
    if (text == ours) return {};
    const std::string build = text.substr(0, text.find('\n'));
    if (build != kBuildStamp)
        return path + " belongs to another build of Brakon (built as \"" + build + "\", this program as \"" +
               kBuildStamp + "\")";
    return path + " belongs to another build of Brakon (its types differ from this program's)";
}

} // namespace platform
