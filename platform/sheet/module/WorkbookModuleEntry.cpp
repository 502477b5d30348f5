// The workbook module's entries: a new book behind the abstract workbook,
// and the stamp of the build and interface it belongs to. The formula engine and the
// spreadsheet file libraries are linked here only, so that the program maps
// them when the data-link window first needs a book.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/module/WorkbookCore.h"

namespace platform::sheet {
namespace {

class ModuleWorkbook final : public WorkbookCore {
public:
#define BRAKON_WORKBOOK_PASS_ON(Result, Name, Params, Args, Const) \
    Result Name Params Const override { return Book.Name Args; }
    BRAKON_WORKBOOK_OPERATIONS(BRAKON_WORKBOOK_PASS_ON)
#undef BRAKON_WORKBOOK_PASS_ON
    bool ImportFile(const std::string& fileName, std::string& error, std::string* leftOut) override {
        return ImportWorkbookFile(Book, fileName, error, leftOut);
    }
    bool ImportBytes(const std::string& bytes, ImportFormat format, std::string& error, std::string* leftOut) override {
        return ImportWorkbookBytes(Book, bytes, format, error, leftOut);
    }
    bool ExportXlsx(const std::string& fileName, std::string& error, std::string* leftOut) const override {
        return ExportWorkbookXlsx(Book, fileName, error, leftOut);
    }
    std::string XlsxLosses() const override { return WorkbookXlsxLosses(Book); }

private:
    Workbook Book;
};

} // namespace
} // namespace platform::sheet

extern "C" __attribute__((visibility("default"))) platform::sheet::WorkbookCore* BrakonNewWorkbookCore() {
    return new platform::sheet::ModuleWorkbook;
}

// The module's stamp: the program opens it only when the text is its own.
extern "C" __attribute__((visibility("default"))) const char* BrakonModuleStamp() {
    static const std::string stamp = platform::sheet::WorkbookModuleStamp();
    return stamp.c_str();
}
