#pragma once
// How a part changed in an .xlsx already written is packed again.
#include <string>
#include <zip.h>

namespace platform::sheet::files {

// libzip packs a changed entry at zlib's best level (9) unless told
// otherwise: a sheet of 100,000 rows (27 MB of XML) then takes over a
// second. Level 4 packs it eight times as fast, and here no larger than the
// writer library's own level 6 leaves it.
inline constexpr zip_uint32_t kRepackLevel = 4;

// An added entry packed at that level.
inline void RepackQuickly(zip_t* z, zip_int64_t index) {
    if (index >= 0) zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, kRepackLevel);
}

// `src` put in place of the entry at `index`, packed at that level; false
// (and `src` still the caller's) when the archive refuses. libzip forgets a
// level given to an entry replaced in place, which keeps the way the entry
// was packed: the entry is removed and added again under its name, at the
// archive's end (readers find parts by name).
inline bool ReplacePacked(zip_t* z, zip_uint64_t index, zip_source_t* src) {
    const char* was = zip_get_name(z, index, 0);
    if (!was) return false;
    const std::string name(was);
    if (zip_delete(z, index) != 0) return false;
    const zip_int64_t at = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (at < 0) return false;
    RepackQuickly(z, at);
    return true;
}

} // namespace platform::sheet::files
