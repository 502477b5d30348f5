/*
 * Holds the installed map-books and tide-view controllers as plain pointers it does not own, and
 * keeps the program log in function-local statics created on first use. A controller's destructor
 * clears the pointer only while it is the installed one, so destroying a replaced controller
 * leaves its successor in place.
 */
#include "shell/sidebar/pages/B8SidebarPageServices.h"

namespace {
TB8ControlerMapbooksBase* gMapbooks = nullptr;
TB8ControlerTideViewBase* gTideView = nullptr;
} // namespace

std::function<std::unique_ptr<TB8ManagerMapbookBase>()>& TB8ManagerMapbookBase::Factory()
{
    static std::function<std::unique_ptr<TB8ManagerMapbookBase>()> factory;
    return factory;
}

TB8ControlerMapbooksBase::~TB8ControlerMapbooksBase()
{
    if (gMapbooks == this)
        gMapbooks = nullptr;
}

TB8ControlerMapbooksBase* TB8ControlerMapbooksBase::Instance() { return gMapbooks; }
void TB8ControlerMapbooksBase::SetInstance(TB8ControlerMapbooksBase* controller) { gMapbooks = controller; }

TB8ControlerTideViewBase::~TB8ControlerTideViewBase()
{
    if (gTideView == this)
        gTideView = nullptr;
}

TB8ControlerTideViewBase* TB8ControlerTideViewBase::Instance() { return gTideView; }
void TB8ControlerTideViewBase::SetInstance(TB8ControlerTideViewBase* controller) { gTideView = controller; }

TB8LogSink& LogSink()
{
    static TB8LogSink sink;
    return sink;
}

std::deque<std::string>& LogLines()
{
    static std::deque<std::string> lines;
    return lines;
}

void AddProgramLogText(const std::string& text)
{
    auto& lines = LogLines();
    lines.push_back(text);
    // With kLogLinesKept at 10000, the 10001st text pushes out the first before the new text goes
    // to the sink.
    while (lines.size() > kLogLinesKept)
        lines.pop_front();
    if (TB8LogSink& sink = LogSink())
        sink(text);
}
