// Arbitrary field definitions and value texts given to the Map Layer
// Fields form: nothing may crash, the field list the form gives back
// reads back as itself, and the values it gives back hold one entry per
// field.
#include <QApplication>

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/base/QStrUtils.h"
#include "shell/dialogs/B8GuiQMOFieldsEditForm.h"

// The font configuration library keeps its caches until exit; that is not
// ours to report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "fuzz_fields_form";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    App();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t split = text.find('\n');
    const std::string spec(text.substr(0, split));
    const std::string values(split == std::string_view::npos ? std::string_view() : text.substr(split + 1));

    static TB8GuiQMOFieldsEditForm form;
    form.ShowError = [](const std::string&) {};
    form.SetData("Layer", spec, {spec}, values);
    const std::string again = form.GetFieldSpec();
    form.SetData("Layer", again, {}, values);
    if (form.GetFieldSpec() != again)
        __builtin_trap();
    if (form.FieldCount() > 0) {
        const std::string joined = form.GetValues();
        size_t bars = 0;
        for (char c : joined)
            bars += c == '|';
        if (bars != static_cast<size_t>(form.FieldCount() - 1))
            __builtin_trap(); // a normalised value holding "|" would shift the fields after it
    }
    form.AcceptClicked();
    return 0;
}
