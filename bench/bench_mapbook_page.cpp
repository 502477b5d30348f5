// Showing a map-book page (100 KB of text, 50 "ITF" macros, 30 bzip2
// pictures) beside reading and unpacking the same entries straight through
// the archive reader. Goal: the page within 1.5 times the direct reads;
// each entry is unpacked once per showing.
//
// The page is written as an illustrated guide's page is: paragraphs of
// words with links, bold phrases and headings, 20 photos (320 x 240 JPEG,
// about 20 KB) floating beside their paragraphs and 10 diagrams (240 x 180
// PNG, a few KB) between them; "pageKB" and "picturesKB" give the sizes.
//
// BM_MapbookShowPage times what the user waits for: the book opened, its
// page read, its macros expanded, the page handed to the shown viewer and
// the viewer's first screen painted. The rest of the page is laid out by
// the viewer's document layout in steps from the event loop afterwards (its
// pictures are read then, as the layout reaches them, and decoded when
// drawn); the whole of that work is timed by BM_MapbookShowPageWholeLayout.
// "pictures" counts the pictures read from the book per showing, "decoded"
// those decoded. BM_MapbookQtFloor is the viewer's own share of both.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextBrowser>
#include <QUrl>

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

// Words of a walking guide, picked in a fixed pseudo-random order.
std::string Words(size_t length, uint32_t& seed)
{
    static const char* const words[] = {
        "the",   "track", "climbs",  "through", "beech", "forest", "to",     "a",      "saddle",  "where",
        "hut",   "stands", "beside", "river",  "crossing", "is",   "unsafe", "after",  "heavy",   "rain",
        "views", "of",     "ranges", "and",    "lake",  "open",   "out",    "on",     "ridge",   "marked",
        "poles", "lead",   "down",   "tussock", "valley", "bridge", "walkers", "should", "carry",  "water"};
    std::string text;
    while (text.size() < length) {
        seed = seed * 1103515245u + 12345u;
        text += words[(seed >> 16) % (sizeof(words) / sizeof(words[0]))];
        text += ' ';
    }
    text.resize(length);
    return text;
}

std::string Encode(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes.toStdString();
}

// A photo of a page: 320 x 240 JPEG, a sky and a hillside with grain
// (about 20 KB, as an illustrated guide's photos are).
std::string Photo(int k)
{
    QImage image(320, 240, QImage::Format_RGB32);
    uint32_t seed = 7919u * static_cast<uint32_t>(k + 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int ridge = 110 + (k * 13 % 40);
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            const int grain = static_cast<int>((seed >> 16) % 41) - 20;
            const int h = ridge + (x * (k % 5 + 1) / 9 % 30);
            const int r = y < h ? 120 + y / 3 : 60 + (x + y) % 50;
            const int g = y < h ? 160 + y / 4 : 100 + (x * 3 + k) % 60;
            const int b = y < h ? 230 - y / 5 : 50 + y % 40;
            row[x] = qRgb(qBound(0, r + grain, 255), qBound(0, g + grain, 255), qBound(0, b + grain, 255));
        }
    }
    return Encode(image, "JPG", 75);
}

// A diagram: 240 x 180 PNG, lines and labels on white (a few KB).
std::string Diagram(int k)
{
    QImage image(240, 180, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(200, 40, 40), 2));
    for (int i = 0; i < 8; ++i)
        painter.drawLine(10 + i * 28, 170 - (i * 37 + k * 11) % 150, 38 + i * 28, 170 - (i * 53 + k * 7) % 150);
    painter.setPen(Qt::black);
    painter.drawRect(5, 5, 229, 169);
    for (int i = 0; i < 4; ++i)
        painter.drawText(14, 24 + i * 40, QStringLiteral("Section %1.%2").arg(k).arg(i));
    painter.end();
    return Encode(image, "PNG", -1);
}

// The page: 50 paragraphs of about 1,500 characters of words, each with a
// link, a bold phrase and an "ITF" macro (400 characters), a heading every
// ten; 30 pictures among them, photos floating right at the start of their
// paragraph and diagrams in paragraphs of their own, as guides place them.
struct PageBook {
    testsupport::TempDir Dir;
    std::string Path = Dir / "bench.bmb";
    std::vector<std::string> Names;
    size_t PageBytes = 0, PictureBytes = 0;
    PageBook()
    {
        EnsureApp(); // the diagrams' labels need the fonts
        booktest::BookSpec spec;
        spec.Stored = false;
        spec.BookDataEntry = 0;
        uint32_t seed = 1;
        std::string page = "<html><body>\n";
        int picture = 0;
        for (int k = 0; k < 50; ++k) {
            const std::string part = "part" + std::to_string(k) + ".txt";
            spec.Entries.push_back({part, Words(400, seed), {}, {}, {}});
            Names.push_back(part);
            if (k % 10 == 0)
                page += "<h2>Section " + std::to_string(k / 10 + 1) + "</h2>\n";
            // Three paragraphs in five come with a picture: 30 in all.
            const bool withPicture = k * 3 / 5 != (k + 1) * 3 / 5;
            const bool photo = picture % 3 != 2;
            std::string name;
            if (withPicture) {
                name = "pic" + std::to_string(picture) + (photo ? ".jpg" : ".png");
                spec.Entries.push_back({name, photo ? Photo(picture) : Diagram(picture), {}, {}, {}});
                PictureBytes += spec.Entries.back().Data.size();
                Names.push_back(name);
                ++picture;
                if (!photo)
                    page += "<p align=\"center\"><img src=\"" + name + "\"></p>\n";
            }
            page += "<p>";
            if (withPicture && photo)
                page += "<img src=\"" + name + "\" align=\"right\">";
            page += Words(700, seed) + " <a href=\"walk" + std::to_string(k) + ".htm\">the next walk</a> " +
                    Words(100, seed) + " <b>" + Words(60, seed) + "</b> " + Words(640, seed) + " <<@ITF " +
                    part + "@>></p>\n";
        }
        page += "</body></html>\n";
        PageBytes = page.size();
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
    int pictures = 0, decoded = 0;
    for (auto _ : state) {
        // A fresh open empties the picture cache: every picture is read again.
        shown.Manager.OpenBook(Book().Path, nullptr, error);
        shown.Viewer.viewport()->repaint(); // the first screen, as the user sees it
        pictures = shown.Manager.GetPictureReads();
        decoded = shown.Manager.GetPictureDecodes();
    }
    state.counters["pictures"] = pictures;
    state.counters["decoded"] = decoded;
}
BENCHMARK(BM_MapbookShowPage)->Unit(benchmark::kMillisecond);

void BM_MapbookShowPageWholeLayout(benchmark::State& state)
{
    ShownViewer shown(state);
    std::string error;
    int pictures = 0, decoded = 0;
    for (auto _ : state) {
        shown.Manager.OpenBook(Book().Path, nullptr, error);
        shown.Viewer.viewport()->repaint();
        // What the layout's later steps do: the whole page and all its pictures.
        benchmark::DoNotOptimize(shown.Viewer.document()->documentLayout()->documentSize());
        pictures = shown.Manager.GetPictureReads();
        decoded = shown.Manager.GetPictureDecodes();
    }
    state.counters["pictures"] = pictures;
    state.counters["decoded"] = decoded;
}
BENCHMARK(BM_MapbookShowPageWholeLayout)->Unit(benchmark::kMillisecond);

// Qt's share, the floor under the two rows above: the same HTML (macros
// expanded) with every picture already decoded in the document's
// resources, set into a viewer shown the same way (a scroll bar that
// stays, the text given without a width so that Qt lays out from the first
// screen on) and painted; nothing read, unpacked, decoded or expanded.
// Argument 1: the whole layout as well.
void BM_MapbookQtFloor(benchmark::State& state)
{
    QString html;
    std::vector<std::pair<QUrl, QImage>> pictures;
    {
        ShownViewer shown(state);
        html = QString::fromStdString(shown.Manager.GetLoadedHtml());
        TQFileZip zip;
        TQMapBook book(&zip);
        book.Open(Book().Path);
        std::string bytes;
        for (const std::string& name : Book().Names)
            if (name.rfind("pic", 0) == 0 && book.ReadEntryByName(name, &bytes))
                pictures.emplace_back(QUrl(QString::fromStdString(name)),
                                      QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                                       static_cast<int>(bytes.size())));
    }
    QTextBrowser viewer;
    viewer.resize(800, 600);
    viewer.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewer.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QTextDocument* document = viewer.document();
        const QSizeF pageSize = document->pageSize();
        document->setPageSize(QSizeF(0, 0));
        viewer.setHtml(html);
        for (const auto& [url, image] : pictures)
            document->addResource(QTextDocument::ImageResource, url, image);
        document->setPageSize(pageSize);
        viewer.viewport()->repaint();
        if (state.range(0))
            benchmark::DoNotOptimize(document->documentLayout()->documentSize());
    }
    state.counters["pictures"] = static_cast<double>(pictures.size());
}
BENCHMARK(BM_MapbookQtFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
    state.counters["pageKB"] = Book().PageBytes / 1024.0;
    state.counters["picturesKB"] = Book().PictureBytes / 1024.0;
}
BENCHMARK(BM_MapbookReadEntriesDirectly)->Unit(benchmark::kMillisecond);

} // namespace
