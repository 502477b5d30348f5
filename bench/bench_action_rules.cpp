// One idle pass over the enabling rules of the main action list (every
// command installed, a selection in the trees, a result set shown) beside
// setting the same actions' Enabled to the states that pass gives. The pass
// runs at every idle period of the event loop. Goal: within 3 times the
// constants.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>

#include <memory>
#include <vector>

#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ManagerMapInteraction.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8SearchResults.h"
#include "mapdata/trees/B8UserQMO.h"
#include "shell/actions/B8ControlerAction.h"

namespace {

void EnsureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives for the run
}

// The product's table as the running program has it: every seam filled,
// a user layer selected, search results shown.
struct Table {
    Table()
    {
        EnsureApp();
        TB8ControlerMainMapInteractor::Instance()->SetManagerClass<TB8ManagerMapInteraction>();
        userRoot = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
        layer = userRoot->AddChildOfClass(&TB8UserQMOFolder::StaticClass());
        results = NewItem<TB8SearchResultRoot>(nullptr, -1, "Results");
        results->AddChildOfClass(&TB8SearchResult::StaticClass());
        results->SetResultCount(1);
        TB8ControlerDataAccess::Instance()->SearchResultsRoot = results.get();
        actions = std::make_unique<TB8ControlerAction>();
        actions->GetSelection = [this](int) { return layer; };
        actions->DeleteSelectedInPage = [](int) {};
        actions->CopyMapToClipboard = [] {};
        actions->ShowLegend = [] {};
        actions->ChangeFontSize = [](int) {};
        actions->ShowFolderWizard = [](TQC*) {};
        actions->ShowGotoProperties = [](TQCItem*) {};
        actions->Trip = {[] { return 2; }, [] { return false; }, [] {}, [] {}, [] {}};
        actions->Gui.ToggleSidebar = [] {};
        actions->Gui.SidebarShown = [] { return true; };
        actions->Install(controler, controler.Actions());
        controler.Actions().UpdateAll();
        for (int i = 0; i < controler.Actions().Count(); ++i)
            states.push_back(controler.Actions().Action(i)->isEnabled());
    }
    std::unique_ptr<TB8UserQMORoot> userRoot;
    std::unique_ptr<TB8SearchResultRoot> results;
    TQCItem* layer = nullptr;
    TQActionControler controler;
    std::unique_ptr<TB8ControlerAction> actions;
    std::vector<bool> states;
};

Table& TheTable()
{
    static Table table;
    return table;
}

void BM_ActionRulesIdlePass(benchmark::State& state)
{
    TQActionList& list = TheTable().controler.Actions();
    for (auto _ : state)
        list.UpdateAll();
    state.counters["actions"] = list.Count();
}
BENCHMARK(BM_ActionRulesIdlePass);

void BM_ActionEnabledConstants(benchmark::State& state)
{
    Table& table = TheTable();
    TQActionList& list = table.controler.Actions();
    for (auto _ : state)
        for (int i = 0; i < list.Count(); ++i)
            list.Action(i)->setEnabled(table.states[size_t(i)]);
    state.counters["actions"] = list.Count();
}
BENCHMARK(BM_ActionEnabledConstants);

} // namespace
