// The program's side of the workbook module: opens it on the first book,
// and passes every call of Workbook and of its files on to the book the
// module made. The program links this instead of the workbook itself.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookModule.h"
#include "platform/sheet/module/WorkbookCore.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>

namespace platform::sheet {
namespace {

struct WorkbookModuleState {
    std::mutex Lock;
    std::string Path;
    TNewWorkbookCore NewCore = nullptr;
};

WorkbookModuleState& ModuleState() {
    static WorkbookModuleState state;
    return state;
}

std::runtime_error ModuleError(const std::string& reason) {
    return std::runtime_error("The data link's workbook module cannot be opened (" + reason +
                              "). The data link window cannot be shown; installing Brakon again restores the module.");
}

// Opened once and never closed: the books it made live in it.
TNewWorkbookCore OpenedModule() {
    WorkbookModuleState& state = ModuleState();
    std::lock_guard<std::mutex> hold(state.Lock);
    if (state.NewCore) return state.NewCore;
    if (state.Path.empty()) throw ModuleError("its place is not known");
    void* module = ::dlopen(state.Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = ::dlerror();
        throw ModuleError(reason ? reason : state.Path + ": unknown reason");
    }
    auto make = reinterpret_cast<TNewWorkbookCore>(::dlsym(module, kNewWorkbookCoreEntry));
    if (!make) {
        ::dlclose(module);
        throw ModuleError(state.Path + " is not the workbook module");
    }
    // Its build and the layouts of what the calls pass must be this program's.
    const std::string refused = platform::ModuleStampRefusal(
        reinterpret_cast<platform::TModuleStamp>(::dlsym(module, platform::kModuleStampEntry)), WorkbookModuleStamp(),
        state.Path);
    if (!refused.empty()) {
        ::dlclose(module);
        throw ModuleError(refused);
    }
    state.NewCore = make;
    return make;
}

} // namespace

void SetWorkbookModulePath(const std::string& path) {
    WorkbookModuleState& state = ModuleState();
    std::lock_guard<std::mutex> hold(state.Lock);
    state.Path = path;
}

void OpenWorkbookModule() { OpenedModule(); }

struct Workbook::Impl {
    std::unique_ptr<WorkbookCore> Core;
};

// The file operations reach the module's book behind the program's.
class WorkbookAccess {
public:
    static WorkbookCore& Core(const Workbook& book) { return *book.P->Core; }
};

Workbook::Workbook() : P(std::make_unique<Impl>()) { P->Core.reset(OpenedModule()()); }

Workbook::~Workbook() = default;

#define BRAKON_WORKBOOK_PASS_ON(Result, Name, Params, Args, Const) \
    Result Workbook::Name Params Const { return P->Core->Name Args; }
BRAKON_WORKBOOK_OPERATIONS(BRAKON_WORKBOOK_PASS_ON)
#undef BRAKON_WORKBOOK_PASS_ON

bool ImportWorkbookFile(Workbook& book, const std::string& fileName, std::string& error, std::string* leftOut) {
    return WorkbookAccess::Core(book).ImportFile(fileName, error, leftOut);
}

bool ImportWorkbookBytes(Workbook& book, const std::string& bytes, ImportFormat format, std::string& error,
                         std::string* leftOut) {
    return WorkbookAccess::Core(book).ImportBytes(bytes, format, error, leftOut);
}

bool ExportWorkbookXlsx(const Workbook& book, const std::string& fileName, std::string& error, std::string* leftOut) {
    return WorkbookAccess::Core(book).ExportXlsx(fileName, error, leftOut);
}

std::string WorkbookXlsxLosses(const Workbook& book) { return WorkbookAccess::Core(book).XlsxLosses(); }

} // namespace platform::sheet
