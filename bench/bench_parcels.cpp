// The parcel information layer, in one run: full passes over 2000 labelled
// parcels in a 1920 x 1080 view, cold (labels built from the files; counter:
// file opens per label) and warm (the 300 cached labels drawn again, the
// rest built), beside plain QPainter filling the same polygons and drawing
// the same lines at their centres (goal: warm within 2x); and a quick pass
// that draws only cached labels (goal: under a fifth of the warm pass).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "mapdata/objects/CMapTypes.h"
#include "places/cadastral/B8ControlerEncumbranceData.h"
#include "places/cadastral/B8DcdbLegal.h"
#include "places/cadastral/B8DcdbPainter.h"
#include "places/cadastral/B8RenderElementDCDB.h"
#include "places/cadastral/tests/support/DcdbFiles.h"
#include "places/cadastral/tests/support/ParcelModule.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"

namespace {

using namespace dcdbtest;
using namespace testsupport;

constexpr int kWidth = 1920, kHeight = 1080, kParcels = 2000;
constexpr double kScale = 0.1; // pixels per decimetre

void EnsureApp()
{
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// 50 x 40 lots of 130 x 120 pixels on a 38 x 27 pixel step (they overlap).
std::vector<ParcelShape> Lots()
{
    std::vector<ParcelShape> lots;
    for (int i = 0; i < kParcels; ++i) {
        const int32_t x = (i % 50) * 380, y = (i / 50) * 270;
        lots.push_back(Box(100000 + i, x, y, x + 1300, y + 1200));
    }
    return lots;
}

struct Rig {
    VectorModuleFixture F;
    TempDir Dcdb;
    TB8RenderElementDCDB* Element = nullptr;
    platform::TBitmap32 Bitmap;
    TQMOPaintStruc PS;
    std::vector<ParcelShape> Parcels = Lots();

    Rig()
    {
        TDcdbFolderLocator::Folder() = Dcdb.Path();
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(1, [] { return static_cast<TQControlerIO*>(new TDcdbFolderLocator()); });
        std::vector<Appellation> apps;
        LegalFile legal;
        for (const ParcelShape& p : Parcels) {
            Appellation a;
            a.Parcel = p.Id;
            a.ParcelType = 13;
            a.Other1 = 202;
            a.Texts = {std::to_string(p.Id), "", "DP " + std::to_string(p.Id % 9000), "12", "", "", ""};
            apps.push_back(a);
            legal.Entries.push_back({p.Id, Block({{2, "CT " + std::to_string(p.Id)}, {5, "A Owner"}})});
        }
        WriteAppellation(Dcdb.Path(), BuildAppellation(apps));
        WriteBytes(Dcdb / "TMDcdbLegal.dat", BuildLegal(legal));
        std::vector<FixtureLayer> layers(1);
        layers[0].Member = "PARCELS";
        layers[0].UniqueID = TB8RenderElementDCDB::kLargeLayers[0];
        layers[0].Root = SingleBlockDataSet({0, 12000, 20000, 0}, ParcelBlock(Parcels, 0));
        F.Install(layers);
        Element = static_cast<TB8RenderElementDCDB*>(F.AddFolder("Parcels")->AddChildByClassIndex(11));
        Element->SetPropertyBoolean(TB8RenderElementDCDB::piShowEncumbranceOverlay, false);
        Bitmap.SetSize(kWidth, kHeight);
    }
    // Whether the services it installed are still the installed ones
    // (other benchmarks of the run install their own over them).
    bool StillInstalled() const
    {
        auto* locator = dynamic_cast<TDcdbFolderLocator*>(TQControlerIO::AccessInstance(0));
        return F.StillInstalled() && locator && TDcdbFolderLocator::Folder() == Dcdb.Path();
    }
    bool Draw(bool full)
    {
        Bitmap.Clear(0xFFFFFFFF);
        InitMapObjectPaintStruct(PS, &Bitmap.Canvas(), {0, 0, kWidth, kHeight}, {0, 10800, 19200, 0}, kScale, false,
                                 &Bitmap);
        PS.FullPass = full ? 1 : 0;
        Element->EnsurePrepared(false);
        return Element->RenderWith(PS, full);
    }
};

// The parcel element takes its place in the render-element factory before
// main: any benchmark of the run that makes a render queue first builds the
// factory, which then takes no more classes.
const bool kParcelElementRegistered = (RegisterParcelElement(), true);

Rig& TheRig()
{
    EnsureApp();
    static Rig* rig = nullptr;
    if (rig && !rig->StillInstalled()) {
        // Set up again over the services now installed; the old rig is left
        // as it is (ending it would end those services), but its files go.
        platform::DeleteTree(rig->F.Dir.Path());
        platform::DeleteTree(rig->Dcdb.Path());
        rig = nullptr;
    }
    if (!rig) rig = new Rig();
    return *rig;
}

void BM_ParcelsCold(benchmark::State& state)
{
    Rig& rig = TheRig();
    int64_t opens = 0, labels = 0;
    for (auto _ : state) {
        if (rig.Element->GetPainter()) rig.Element->GetPainter()->ResetCache();
        const int64_t before = DcdbFileOpenCount();
        rig.Draw(true);
        opens += DcdbFileOpenCount() - before;
        const TB8DcdbPainter* painter = rig.Element->GetPainter();
        if (!painter) {
            state.SkipWithError("the parcel element drew nothing");
            break;
        }
        labels += painter->Count();
    }
    state.counters["opens_per_label"] = labels ? double(opens) / double(labels) : 0;
}
BENCHMARK(BM_ParcelsCold)->Unit(benchmark::kMillisecond);

void BM_ParcelsWarm(benchmark::State& state)
{
    Rig& rig = TheRig();
    rig.Draw(true);
    for (auto _ : state) rig.Draw(true);
}
BENCHMARK(BM_ParcelsWarm)->Unit(benchmark::kMillisecond);

void BM_ParcelsQuick(benchmark::State& state)
{
    Rig& rig = TheRig();
    rig.Draw(true);
    for (auto _ : state) rig.Draw(false);
}
BENCHMARK(BM_ParcelsQuick)->Unit(benchmark::kMillisecond);

// The reference: the same polygons filled and the same six lines drawn at
// their centres with plain QPainter.
void BM_ParcelsQPainter(benchmark::State& state)
{
    Rig& rig = TheRig();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QFont font("Liberation Sans", 8);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        for (const ParcelShape& s : rig.Parcels) {
            QPolygon poly;
            for (const TPoint& pt : s.Ring) poly << QPoint(int(pt.X * kScale), kHeight - int(pt.Y * kScale));
            p.setBrush(QColor(255, 255, 200, 128));
            p.drawPolygon(poly);
            const QPoint c = poly.boundingRect().center();
            for (int line = 0; line < 6; ++line)
                p.drawText(c.x() - 40, c.y() - 30 + 11 * line, QString("Line %1 of %2").arg(line).arg(s.Id));
        }
    }
}
BENCHMARK(BM_ParcelsQPainter)->Unit(benchmark::kMillisecond);

} // namespace
