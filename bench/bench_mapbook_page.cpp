// Showing a map-book page (100 KB of text, 50 "ITF" macros, 30 bzip2
// pictures) beside reading and unpacking the same entries straight through
// the archive reader. Goal: the page within 1.5 times the direct reads;
// each entry is unpacked once per showing.
//
// BM_MapbookShowPage times what the user waits for: the book opened, its
// page read, its macros expanded, the page handed to the shown viewer and
// the viewer's first screen painted. The rest of the page is laid out by
// the viewer's document layout in steps from the event loop afterwards (its
// pictures are read then, as the layout reaches them); the whole of that
// work is timed by BM_MapbookShowPageWholeLayout. "pictures" counts the
// pictures read from the book per showing.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTextBrowser>

#include <fstream>
#include <string>

#include "foundation/files/QFileZip.h"
#include "mapdata/modules/QMapBook.h"
#include "mapdata/modules/tests/support/MapBookBuilder.h"
#include "places/mapbooks/B8ManagerMapbook.h"
#include "platform/core/tests/support/TempDir.h"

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

std::string Png(int k)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(k * 8 % 256, 100, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

struct PageBook {
    testsupport::TempDir Dir;
    std::string Path = Dir / "bench.bmb";
    std::vector<std::string> Names;
    PageBook()
    {
        booktest::BookSpec spec;
        spec.Stored = false;
        spec.BookDataEntry = 0;
        std::string page;
        for (int k = 0; k < 50; ++k) {
            const std::string name = "part" + std::to_string(k) + ".txt";
            spec.Entries.push_back({name, std::string(400, 'a' + k % 26), {}, {}, {}});
            Names.push_back(name);
            page += "<p>" + std::string(1500, 'x') + " <<@ITF " + name + "@>></p>\n";
        }
        for (int k = 0; k < 30; ++k) {
            const std::string name = "pic" + std::to_string(k) + ".png";
            spec.Entries.push_back({name, Png(k), {}, {}, {}});
            Names.push_back(name);
            page += "<img src=\"" + name + "\">\n";
        }
        spec.Entries.insert(spec.Entries.begin(), {"page.htm", page, {}, {}, {}});
        Names.insert(Names.begin(), "page.htm");
        std::ofstream(Path, std::ios::binary) << booktest::BuildMapBook(spec);
    }
};

PageBook& Book()
{
    static PageBook book;
    return book;
}

// The viewer shown at 800 x 600 with the book's start page.
struct ShownViewer {
    bool App = (EnsureApp(), true); // before the widget
    QTextBrowser Viewer;
    TB8ManagerMapbook Manager;
    ShownViewer(benchmark::State& state)
    {
        Viewer.resize(800, 600);
        Manager.SetViewer(&Viewer);
        Viewer.show();
        QCoreApplication::processEvents();
        std::string error;
        if (!Manager.OpenBook(Book().Path, nullptr, error))
            state.SkipWithError(error.c_str());
    }
};

void BM_MapbookShowPage(benchmark::State& state)
{
    ShownViewer shown(state);
    std::string error;
    int pictures = 0;
    for (auto _ : state) {
        // A fresh open empties the picture cache: every picture is read again.
        shown.Manager.OpenBook(Book().Path, nullptr, error);
        shown.Viewer.viewport()->repaint(); // the first screen, as the user sees it
        pictures = shown.Manager.GetPictureReads();
    }
    state.counters["pictures"] = pictures;
}
BENCHMARK(BM_MapbookShowPage)->Unit(benchmark::kMillisecond);

void BM_MapbookShowPageWholeLayout(benchmark::State& state)
{
    ShownViewer shown(state);
    std::string error;
    int pictures = 0;
    for (auto _ : state) {
        shown.Manager.OpenBook(Book().Path, nullptr, error);
        shown.Viewer.viewport()->repaint();
        // What the layout's later steps do: the whole page and all its pictures.
        benchmark::DoNotOptimize(shown.Viewer.document()->documentLayout()->documentSize());
        pictures = shown.Manager.GetPictureReads();
    }
    state.counters["pictures"] = pictures;
}
BENCHMARK(BM_MapbookShowPageWholeLayout)->Unit(benchmark::kMillisecond);

void BM_MapbookReadEntriesDirectly(benchmark::State& state)
{
    TQFileZip zip;
    for (auto _ : state) {
        TQMapBook book(&zip);
        book.Open(Book().Path);
        std::string bytes;
        for (const std::string& name : Book().Names)
            book.ReadEntryByName(name, &bytes);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_MapbookReadEntriesDirectly)->Unit(benchmark::kMillisecond);

} // namespace
