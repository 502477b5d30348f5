/*
 * Runs the two dialogs that turn georeferenced pictures into a CMI file, with one TQCMIBuilder per
 * form. The base form holds the source list, caption and progress bar; SetSources stores the list,
 * then calls SourcesChanged, where each dialog switches its start button. That button disables
 * controls, copies the settings into the builder and calls Build, which runs in the GUI thread and
 * reports through ShowProgress. ShowProgress pumps the event loop, so the start button must stay
 * disabled until the build is over. The import dialog then adds the file as a map layer and moves
 * the view to it.
 */
#include "exchange/images/B8GuiCMIForms.h"
#include "platform/gui/QtConvert.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "display/layers/B8RenderElementRaster.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/FileDialog.h"

namespace {

using platform::ToQ;
using platform::FromQ;

// One selection function shared by both dialogs; while it is empty, ChooseSources opens the file
// dialog.
TB8SelectImageFiles& ImageSelection() {
    static TB8SelectImageFiles select;
    return select;
}

constexpr const char* kImageFilter = "Graphic Files|*.bmp;*.jpg;*.pcx;*.gif;*.tif|All Files|*.*";

// Holds the hourglass for a scope, so that each way out of the block, an exception included, pops
// the cursor that was pushed.
class BuilderHourGlass {
public:
    BuilderHourGlass() { TQCursorManager::Instance()->PushCursor(crHourGlass); }
    ~BuilderHourGlass() { TQCursorManager::Instance()->PopCursor(); }
};

// A whole number from an edit; false when it holds none.
bool NumberOf(QLineEdit* edit, int& value) {
    bool ok = false;
    // toInt gives 0 and clears ok for an empty text, "12.5" or a number too large for int, so
    // value counts only when the result is true. A sign is accepted: "-5" passes as -5, and range
    // checks are left to the builder.
    value = edit->text().trimmed().toInt(&ok);
    return ok;
}

QLineEdit* NumberEdit(const char* text) {
    auto* e = new QLineEdit(text);
    e->setFixedWidth(60);
    return e;
}

// Whether the item draws data of the user's own (shapes, icons, GPS
// tracks, linked and served user data, map books, linked shapefiles), or is
// a folder that holds such a layer.
bool HoldsUserLayer(TQCItem* item) {
    // A render element is judged by its kind alone; other containers are searched in depth up to
    // the first hit. A null item fails both casts and gives false.
    if (auto* element = dynamic_cast<TQCBaseRenderElement*>(item)) {
        switch (element->GetElementKind()) {
        case 2: case 3: case 7: case 13: case 15: case 16: case 20: case 21: case 25: return true;
        default: return false;
        }
    }
    if (auto* folder = dynamic_cast<TQC*>(item))
        for (int i = 0; i < folder->GetChildCount(); ++i)
            if (HoldsUserLayer(folder->GetChild(i))) return true;
    return false;
}

// The queue's "Aerial Photo Layers" folder, made when missing: photos go
// under everything the user drew or brought in, on screen and on paper.
// Directly after "Land Use" when that folder lies below the user's layers,
// else directly below the first top-level item that holds a user layer,
// else (no user layer at all) at the end.
TQCBaseRenderElementFolder* AerialPhotoFolder(TQC* queue) {
    // A lower index lies lower on the map. With "Land Use" at 2 and the first user layer at 5 the
    // folder goes to 3. With "Land Use" at 5 and the first user layer at 2 it goes to 2, below
    // that layer. With neither, -1 stands for the end.
    int landUse = -1, firstUser = -1;
    for (int i = 0; i < queue->GetChildCount(); ++i) {
        TQCItem* child = queue->GetChild(i);
        if (landUse < 0 && dynamic_cast<TQCBaseRenderElementFolder*>(child) &&
            SameTextAscii(child->GetDisplayName(), "Land Use"))
            landUse = i;
        if (firstUser < 0 && HoldsUserLayer(child)) firstUser = i;
    }
    int at = -1;
    if (landUse >= 0 && (firstUser < 0 || landUse < firstUser))
        at = landUse + 1;
    else if (firstUser >= 0)
        at = firstUser;
    return FindOrAddRenderFolder(queue, &TB8RenderElementFolder::StaticClass(), "Aerial Photo Layers", at);
}

void PaintSwatch(QPushButton* b, TColor c) {
    b->setStyleSheet(QString("background-color: rgb(%1,%2,%3)").arg(ColorRed(c)).arg(ColorGreen(c)).arg(ColorBlue(c)));
}

} // namespace

void SetImageFileSelection(TB8SelectImageFiles select) { ImageSelection() = std::move(select); }

std::string SourceCaptionSuffix(const std::vector<std::string>& sources) {
    if (sources.empty()) return " (No source files specified)";
    if (sources.size() == 1) return " (" + sources.front() + ")";
    return " (" + std::to_string(sources.size()) + " source files)";
}

// --- shared -----------------------------------------------------------------------

TB8GuiCMIProgressForm::TB8GuiCMIProgressForm(QWidget* parent, std::string caption)
    : QDialog(parent), BaseCaption(std::move(caption)) {
    // These widgets start without a parent. The derived constructor has to put Progress,
    // SourceEdit and SourceButton into its layout, which makes the form their owner.
    Progress = new QProgressBar;
    Progress->setRange(0, 100);
    Progress->hide();
    SourceEdit = new QLineEdit;
    SourceEdit->setReadOnly(true);
    SourceButton = new QPushButton("...");
    SourceButton->setFixedWidth(30);
    connect(SourceButton, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([this] { ChooseSources(); }); });
}

TQCMIBuilder& TB8GuiCMIProgressForm::Builder() {
    if (!CMIBuilder) {
        CMIBuilder = std::make_unique<TQCMIBuilder>();
        // The handler keeps a bare pointer to this form. That holds because the form owns the
        // builder; a builder handed elsewhere would need the handler cleared first.
        CMIBuilder->SetProgressHandler([this](TQCMIBuilder*, const std::string& title, int value,
                                              const std::string& message) { ShowProgress(title, value, message); });
    }
    return *CMIBuilder;
}

void TB8GuiCMIProgressForm::ShowProgress(const std::string& title, int value, const std::string& message) {
    // A value of 0 hides the bar but can still carry a message: the builder's first report, 0 with
    // "Verifying build parameters...", changes the caption. Only 0 with an empty message brings
    // the form's own caption back, which is how Build ends.
    Progress->setVisible(value > 0);
    if (value > 0) Progress->setValue(std::min(value, 100));
    if (!message.empty() || value > 0) setWindowTitle(ToQ(title + ": " + message));
    else UpdateCaption();
    // The build blocks the GUI thread, so without this call neither bar nor caption would be
    // repainted. It also delivers clicks, hence the disabled controls during a build.
    QApplication::processEvents();
}

void TB8GuiCMIProgressForm::UpdateCaption() { setWindowTitle(ToQ(BaseCaption + SourceCaptionSuffix(SourceList))); }

void TB8GuiCMIProgressForm::SetSources(const std::vector<std::string>& files) {
    // The new list replaces the old one. It is stored before UpdateCaption and SourcesChanged run,
    // as both read SourceList.
    SourceList = files;
    if (files.size() == 1) {
        SourceEdit->setText(ToQ(files.front()));
    } else {
        std::string all;
        // Several names are quoted and parted by a blank, as in "a.jpg" "b.jpg", so that names
        // with blanks stay readable. The text is for display only; the build takes SourceList. An
        // empty list clears the edit.
        for (const std::string& f : files) all += (all.empty() ? "\"" : " \"") + f + "\"";
        SourceEdit->setText(ToQ(all));
    }
    UpdateCaption();
    SourcesChanged();
}

bool TB8GuiCMIProgressForm::ChooseSources() {
    std::vector<std::string> files;
    if (ImageSelection()) {
        if (!ImageSelection()(files)) return false;
    } else {
        // The program's file dialog: it never reads the listed files.
        platform::FileDialogSpec spec;
        spec.Title = "Select Image File";
        spec.Filter = kImageFilter;
        spec.Options = platform::fdoFileMustExist | platform::fdoAllowMultiSelect;
        // A cancelled dialog leaves files empty, and the sources chosen earlier stay as they are.
        // When FileNames is empty, FileName is taken as the only choice.
        if (platform::RunFileDialog(spec, this)) files = spec.FileNames.empty() ? std::vector<std::string>{spec.FileName} : spec.FileNames;
    }
    if (files.empty()) return false;
    SetSources(files);
    return true;
}

void TB8GuiCMIProgressForm::Error(const std::string& text) {
    if (ShowError) ShowError(text);
    else QMessageBox::critical(this, "Brakon", ToQ(text));
}

// --- Build CMI ----------------------------------------------------------------------

TB8GuiBuildCMIForm::TB8GuiBuildCMIForm(QWidget* parent) : TB8GuiCMIProgressForm(parent, "Brakon CMI Builder 1.02") {
    TargetEdit = new QLineEdit;
    TargetButton = new QPushButton("...");
    TargetButton->setFixedWidth(30);
    Compression = new QSlider(Qt::Horizontal);
    Compression->setRange(0, 100);
    Compression->setValue(20);
    CompressionValue = new QLabel("20");
    GrayScale = new QCheckBox("Gray Scale Source Images");
    MaxWidth = NumberEdit("800");
    MaxHeight = NumberEdit("600");
    MinWidth = NumberEdit("80");
    MinHeight = NumberEdit("60");
    IncludeComposite = new QCheckBox("Include Composite");
    CompositeWidth = NumberEdit("400");
    ColorSwatch = new QPushButton;
    ColorSwatch->setFixedSize(40, 20);
    PaintSwatch(ColorSwatch, Transparent);
    BuildButton = new QPushButton("&Build CMI");
    BuildButton->setDefault(true);
    CloseButton = new QPushButton("&Close");

    auto* layout = new QVBoxLayout(this);
    auto* files = new QGroupBox("Files");
    auto* fg = new QGridLayout(files);
    fg->addWidget(new QLabel("Source Image(s)"), 0, 0);
    fg->addWidget(SourceEdit, 0, 1);
    fg->addWidget(SourceButton, 0, 2);
    fg->addWidget(new QLabel("Target CMI"), 1, 0);
    fg->addWidget(TargetEdit, 1, 1);
    fg->addWidget(TargetButton, 1, 2);
    layout->addWidget(files);
    auto* settings = new QGroupBox("Settings");
    auto* sg = new QGridLayout(settings);
    sg->addWidget(new QLabel("Compression"), 0, 0);
    sg->addWidget(new QLabel("Low"), 0, 1);
    sg->addWidget(Compression, 0, 2);
    sg->addWidget(new QLabel("High"), 0, 3);
    sg->addWidget(CompressionValue, 0, 4);
    sg->addWidget(GrayScale, 1, 0, 1, 5);
    layout->addWidget(settings);
    auto* advanced = new QGroupBox("Advanced");
    auto* ag = new QGridLayout(advanced);
    ag->addWidget(new QLabel("Maximum Mosaic Dimensions"), 0, 0);
    ag->addWidget(MaxWidth, 0, 1);
    ag->addWidget(new QLabel("x"), 0, 2);
    ag->addWidget(MaxHeight, 0, 3);
    ag->addWidget(new QLabel("Minimum Mosaic Dimensions"), 1, 0);
    ag->addWidget(MinWidth, 1, 1);
    ag->addWidget(new QLabel("x"), 1, 2);
    ag->addWidget(MinHeight, 1, 3);
    ag->addWidget(IncludeComposite, 2, 0);
    ag->addWidget(new QLabel("Maximum Width"), 3, 0);
    ag->addWidget(CompositeWidth, 3, 1);
    ag->addWidget(new QLabel("Transparent Color"), 4, 0);
    ag->addWidget(ColorSwatch, 4, 1);
    layout->addWidget(advanced);
    layout->addWidget(Progress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BuildButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);

    // Connected after setValue(20), so the label needs its own starting "20"; a new default has to
    // be changed in both places.
    connect(Compression, &QSlider::valueChanged, this, [this](int v) { CompressionValue->setNum(v); });
    connect(ColorSwatch, &QPushButton::clicked, this, [this] { platform::RunReportingErrors([this] {
        // The dialog works on a copy, so Transparent and the swatch change only when a colour is
        // accepted. The mask keeps the three colour bytes and drops the top one.
        uint32_t c = static_cast<uint32_t>(Transparent);
        if (platform::RunColorDialog(c, this)) {
            Transparent = static_cast<TColor>(c & 0xFFFFFF);
            PaintSwatch(ColorSwatch, Transparent);
        }
    }); });
    connect(TargetButton, &QPushButton::clicked, this, [this] { platform::RunReportingErrors([this] {
        platform::FileDialogSpec spec;
        spec.Save = true;
        spec.Title = "Specifiy CMI Target Filename";
        spec.Filter = "CMI (Compiled Map Images) Files|*.cmi";
        spec.DefaultExt = "cmi";
        spec.FileName = FromQ(TargetEdit->text());
        spec.Options = platform::fdoOverwritePrompt;
        if (platform::RunFileDialog(spec, this)) TargetEdit->setText(ToQ(spec.FileName));
    }); });
    connect(BuildButton, &QPushButton::clicked, this, [this] { platform::RunReportingErrors([this] { BuildCMI(); }); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    BuildButton->setEnabled(false);
    UpdateCaption();
    // The size is fixed from the layout, so this has to come after the widgets are in place.
    setFixedSize(sizeHint());
}

void TB8GuiBuildCMIForm::SourcesChanged() {
    // The target follows the first source: "C:\maps\north.tif" proposes "C:\maps\north.cmi". Each
    // new choice of sources replaces a target typed before it; an empty list leaves the target
    // alone.
    if (!SourceList.empty()) TargetEdit->setText(ToQ(ChangeFileExt(SourceList.front(), ".cmi")));
    BuildButton->setEnabled(!SourceList.empty());
}

void TB8GuiBuildCMIForm::SetControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{SourceEdit, MaxWidth, MaxHeight, MinWidth, MinHeight,
                                                      CompositeWidth, SourceButton, CloseButton, BuildButton,
                                                      GrayScale, IncludeComposite, Compression, ColorSwatch})
        w->setEnabled(enabled);
    // The loop has just switched the build button on with the rest; it may stay on only when there
    // are sources.
    if (enabled) BuildButton->setEnabled(!SourceList.empty());
}

bool TB8GuiBuildCMIForm::BuildCMI() {
    if (SourceList.empty()) {
        Error("No source image files specified.");
        return false;
    }
    bool ok = false;
    std::string failure;
    {
        BuilderHourGlass busy;
        // Comes before the first progress report, whose event handling could otherwise start a
        // second build on the same builder.
        SetControlsEnabled(false);
        if (DuringBuild) DuringBuild();
        try {
            int values[5];
            // All five numbers are read before the builder is touched. CompositeWidth must hold a
            // number even when composites are not included.
            if (!NumberOf(MaxWidth, values[0]) || !NumberOf(MaxHeight, values[1]) || !NumberOf(MinWidth, values[2]) ||
                !NumberOf(MinHeight, values[3]) || !NumberOf(CompositeWidth, values[4])) {
                failure = "Unknown fatal error";
            } else {
                // The builder is kept between builds, so each setting is passed again from the
                // controls. It refuses a maximum below twice the minimum: with the default minimum
                // width of 80, the maximum must be at least 160.
                TQCMIBuilder& b = Builder();
                b.SetTargetFileName(FromQ(TargetEdit->text()));
                b.SetSourceFiles(SourceList);
                // The builder encodes its tiles at JPEG quality 100 - Compression, so the default
                // of 20 gives quality 80.
                b.SetCompression(Compression->value());
                b.SetGrayScale(GrayScale->isChecked());
                b.SetIncludeComposites(IncludeComposite->isChecked());
                // The builder also clears the composite layers to this colour, so it shows
                // wherever no picture lies.
                b.SetTransparentColor(Transparent);
                b.SetMaxMosaicWidth(values[0]);
                b.SetMaxMosaicHeight(values[1]);
                b.SetMinMosaicWidth(values[2]);
                b.SetMinMosaicHeight(values[3]);
                b.SetCompositeMaxWidth(values[4]);
                // true lets the builder replace an existing target; with false it would fail with
                // "Target file already exists".
                ok = b.Build(true);
                if (!ok) failure = b.GetErrorText();
            }
        } catch (const std::exception&) {
            // Build turns standard exceptions into an error text itself. This catches those thrown
            // while the settings are passed, so that the controls still come back on.
            failure = "Unknown fatal error";
        }
        // Resets bar and caption on paths that never reached Build too. Pending events run here
        // while the controls are still disabled, so a click left over from the build does not
        // start another.
        ShowProgress("", 0, "");
        SetControlsEnabled(true);
    }
    // Outside the block above, so the hourglass is gone before the error box opens.
    if (!ok) Error("Build failed (" + failure + ")");
    return ok;
}

// --- Import Aerial Photos --------------------------------------------------------------

TB8GuiImportAerialPhotosForm::TB8GuiImportAerialPhotosForm(QWidget* parent)
    : TB8GuiCMIProgressForm(parent, "Import Aerial Photos") {
    NameEdit = new QLineEdit("My Aerial Photos");
    ImportButton = new QPushButton("&Import");
    ImportButton->setDefault(true);
    CancelButton = new QPushButton("&Cancel");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Name"), 0, 0);
    grid->addWidget(NameEdit, 0, 1, 1, 2);
    grid->addWidget(new QLabel("Aerial Photo(s)"), 1, 0);
    grid->addWidget(SourceEdit, 1, 1);
    grid->addWidget(SourceButton, 1, 2);
    layout->addLayout(grid);
    layout->addWidget(Progress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ImportButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(ImportButton, &QPushButton::clicked, this, [this] {
        platform::RunReportingErrors([this] {
            // The dialog closes only on success; after a failure it stays open with its name and
            // sources for another try.
            if (Import()) accept();
        });
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    ImportButton->setEnabled(false);
    UpdateCaption();
    setFixedSize(440, sizeHint().height());
}

void TB8GuiImportAerialPhotosForm::SourcesChanged() { ImportButton->setEnabled(!SourceList.empty()); }

bool TB8GuiImportAerialPhotosForm::Import() {
    if (SourceList.empty()) {
        Error("No source image files specified.");
        return false;
    }
    bool ok = false;
    std::string failure;
    {
        BuilderHourGlass busy;
        // The import has its own list of controls, but the order is the same as in BuildCMI:
        // disable first, then report progress.
        for (QWidget* w : std::initializer_list<QWidget*>{SourceEdit, SourceButton, CancelButton, ImportButton})
            w->setEnabled(false);
        if (DuringBuild) DuringBuild();
        try {
            const std::string user =
                GetUserDataFolder ? GetUserDataFolder() : TQControlerIO::Instance()->GetUserDataFolder();
            const std::string folder = AddPathDelimiter(JoinPath(JoinPath(user, "GeoImages"), "MyCMIs"));
            // The result is judged by whether the folder exists afterwards, so one that was
            // already there counts as success.
            platform::ForceDirectories(folder);
            if (!platform::DirectoryExists(folder)) {
                failure = "Unable to create directory to store aerial photos";
            } else {
                const std::string layerName = FromQ(NameEdit->text());
                // The file name drops these characters while the layer keeps the full text: "Farm
                // 3/4: north" gives the stem "Farm 34 north".
                std::string stem;
                for (char c : layerName)
                    if (std::string_view("*/:<>?\\|").find(c) == std::string_view::npos) stem += c;
                // Each import asks for a name not yet in use, so that earlier layers keep their
                // files although Build is told to overwrite.
                const std::string target = MakeUniqueFileName(folder, stem, "cmi", true);
                TQCMIBuilder& b = Builder();
                b.SetTargetFileName(target);
                b.SetSourceFiles(SourceList);
                b.SetCompression(20);
                b.SetGrayScale(false);
                b.SetIncludeComposites(true);
                b.SetTransparentColor(0);
                // These limits meet the builder's rule that a maximum is at least twice the
                // minimum: 1000 against 2 * 100 and 800 against 2 * 80.
                b.SetMaxMosaicWidth(1000);
                b.SetMaxMosaicHeight(800);
                b.SetMinMosaicWidth(100);
                b.SetMinMosaicHeight(80);
                // The builder makes four composite layers, each half as wide as the one before:
                // 1000, 500, 250 and 125 pixels.
                b.SetCompositeMaxWidth(1000);
                // Checked before Build, which would report an empty target with a text about a
                // missing file name that the user never enters here.
                if (target.empty()) {
                    failure = "Unable to create directory to store aerial photos";
                } else if (!b.Build(true)) {
                    failure = b.GetErrorText();
                } else {
                    // Set once the file is written, before the layer exists. If adding the layer
                    // then fails, Import returns false, the file stays on disk and LastElement
                    // keeps its earlier value.
                    LastFile = target;
                    TQC* queue = TB8ControlerRenderData::Instance()->RenderQueue;
                    // A missing queue or folder, or a child of another class, ends as a null
                    // element, so one test below covers all three.
                    TQCBaseRenderElementFolder* layers = queue ? AerialPhotoFolder(queue) : nullptr;
                    auto* element = layers ? dynamic_cast<TB8RenderElementCMIFile*>(
                                                 layers->AddAllowedChildOfClass(&TB8RenderElementCMIFile::StaticClass()))
                                           : nullptr;
                    if (!element) {
                        failure = "Unknown fatal error";
                    } else {
                        element->SetDisplayName(layerName);
                        element->SetFileName(target);
                        LastElement = element;
                        TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
                        // Posted only after name and file are set, so that a receiver finds a
                        // complete layer.
                        bus->PostItem(this, static_cast<TQCItem*>(element), 7, {msgShowInSidebar});
                        // The builder keeps the bounds of the whole set after Build, in tenths of
                        // the world file's unit and with Top above Bottom. The reference points
                        // into the builder, so no new build may start while it is used.
                        const TRect& r = b.GetSetBounds();
                        const double cx = (double(r.Left) + r.Right) / 2, cy = (double(r.Top) + r.Bottom) / 2;
                        // 0.75 of the full side on either side of the centre makes the view one
                        // and a half times the set. Bounds of Left 1000, Top 5000, Right 3000,
                        // Bottom 4000 have the centre 2000, 4500 and give a view of 500, 5250,
                        // 3500, 3750. Working in double keeps the sums from overflowing 32 bits.
                        const double hw = (double(r.Right) - r.Left) * 0.75, hh = (double(r.Top) - r.Bottom) * 0.75;
                        auto round = [](double v) { return static_cast<int32_t>(std::nearbyint(v)); };
                        const TRect view{round(cx - hw), round(cy + hh), round(cx + hw), round(cy - hh)};
                        bus->PostRect(this, view, 0, {msgMapSetView});
                        // Set last, so an exception while the layer is added or the messages are
                        // posted still counts as a failure.
                        ok = true;
                    }
                }
            }
        } catch (const std::exception&) {
            failure = "Unknown fatal error";
        }
        ShowProgress("", 0, "");
        for (QWidget* w : std::initializer_list<QWidget*>{SourceEdit, SourceButton, CancelButton})
            w->setEnabled(true);
        // Left out of the loop because it depends on the sources, not just on the build being
        // over.
        ImportButton->setEnabled(!SourceList.empty());
    }
    if (!ok) Error("Build failed (" + failure + ")");
    return ok;
}
