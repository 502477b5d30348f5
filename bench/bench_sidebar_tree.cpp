// The sidebar tree: expanding a node of 100,000 children and scrolling to
// its end, with the nodes made on demand from the object model, beside a
// QTreeView over a QStandardItemModel that holds the same captions. Goal:
// within 1.5 times the standard model, while collapsed nodes make nothing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

#include <memory>
#include <string>

#include "foundation/objects/QCContainer.h"
#include "shell/sidebar/B8VTVManagerBase.h"

namespace {

// Times expanding one large node and jumping to the bottom, in the program's own tree and in a Qt
// reference. OneRoot links the object model to TB8Treeview by naming a single root item, while the
// reference fills a QStandardItemModel beforehand. Both keep their data across iterations and make
// a new widget in each, with its creation, first display and deletion outside the timer.
constexpr int kChildren = 100000;

void EnsureApp()
{
    if (QCoreApplication::instance())
        return;
    // Static because QApplication refers to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives for the run
}

// Answers the base class with one root node and ties it to Root, which it does not own; the item
// must outlive the manager.
struct OneRoot : TB8VTVManagerBase {
    OneRoot(TB8Treeview* tree, TQCItem* root) : TB8VTVManagerBase(tree), Root(root) {}
    TQCItem* Root;
    int GetRootNodeCount() override { return 1; }
    void InitRootNode(TB8TreeNode*, TB8VTVNodeData& data) override { data.Item = Root; }
};

TQC* BigFolder()
{
    static std::unique_ptr<TQC> root;
    if (!root) {
        root = NewItem<TQC>(nullptr, -1, "Big");
        for (int i = 0; i < kChildren; ++i)
            root->AdoptChild(NewItem<TQCItem>(nullptr, -1, "Item " + std::to_string(i)));
    }
    return root.get();
}

void BM_SidebarTreeExpandScroll(benchmark::State& state)
{
    EnsureApp();
    TQC* root = BigFolder();
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<TB8Treeview>();
        tree->resize(265, 600);
        OneRoot manager(tree.get(), root);
        manager.AttachTree();
        tree->show();
        // Handles the events of the first display now, so they do not fall into the timed part.
        QApplication::processEvents();
        state.ResumeTiming();
        tree->SetExpanded(tree->RootNode(0), true);
        tree->scrollToBottom();
        QApplication::processEvents();
        state.PauseTiming();
        // Deleted while the manager still exists; left to the end of the scope, the manager would
        // go first, being declared later.
        tree.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SidebarTreeExpandScroll)->Unit(benchmark::kMillisecond);

void BM_StandardModelExpandScroll(benchmark::State& state)
{
    EnsureApp();
    QStandardItemModel model;
    auto* top = new QStandardItem(QStringLiteral("Big"));
    for (int i = 0; i < kChildren; ++i)
        top->appendRow(new QStandardItem(QStringLiteral("Item %1").arg(i)));
    model.appendRow(top);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<QTreeView>();
        view->setHeaderHidden(true);
        // Lets the view take one row's height for all instead of asking for each, which favours
        // the reference.
        view->setUniformRowHeights(true);
        view->setModel(&model);
        // The same size as the other tree, so both paint a similar number of rows.
        view->resize(265, 600);
        view->show();
        QApplication::processEvents();
        state.ResumeTiming();
        view->expand(model.index(0, 0));
        view->scrollToBottom();
        QApplication::processEvents();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StandardModelExpandScroll)->Unit(benchmark::kMillisecond);

} // namespace
