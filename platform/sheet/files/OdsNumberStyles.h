#pragma once
// The .ods number styles: what liborcus leaves out of an .ods file.
#include <string>

namespace platform::sheet::files {

class Factory;

// The number formats of the .ods `archive` given to the cells liborcus read
// into `f`, and the values and texts of those it read short.
void ReadOdsNumberFormats(Factory& f, const std::string& archive);

} // namespace platform::sheet::files
