// A module of another build, as the program meets one: the entries of the
// workbook module and of the browser module, and a stamp that is not this
// build's. The program must refuse it before it makes anything with it.
extern "C" __attribute__((visibility("default"))) void* BrakonNewWorkbookCore() { return nullptr; }

extern "C" __attribute__((visibility("default"))) void* BrakonNewWebBrowser(void*) { return nullptr; }

extern "C" __attribute__((visibility("default"))) void BrakonSetWebBrowserErrorReport(void (*)(const char*)) {}

extern "C" __attribute__((visibility("default"))) const char* BrakonModuleStamp() {
    return "3.7 GNU 12.2.0 2026-01-01T00:00:00Z otherbuild\nits own types";
}
