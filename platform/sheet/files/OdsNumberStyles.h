#pragma once
// The .ods number styles: what liborcus leaves out of an .ods file.
#include <string>

namespace platform::sheet::files {

class Factory;

// The number formats of an .ods file (its styles.xml and content.xml, null
// where the file has none) given to the cells liborcus read into `f`, and
// the values and texts of those it read short.
void ReadOdsNumberFormats(Factory& f, const std::string& styles, const std::string* content);

} // namespace platform::sheet::files
