// The workbook linked in (tests, benches, fuzzers): always there.
#include "platform/sheet/WorkbookModule.h"

namespace platform::sheet {

void OpenWorkbookModule() {}

} // namespace platform::sheet
