/*
 * Offers the images of an image list as selectable items and lets new ones be added from picture
 * files. LoadIcons fills the list and remembers the image list, which the form does not own and
 * which must live as long as the form uses it. Callers then set a row with SelectIcon, run the
 * dialog and read the row back with SelectedIcon; ItemNumber turns a row into an image number. The
 * controller at the end creates the one shared form on demand and owns it.
 */
#include "shell/dialogs/B8GuiIconSelectFm.h"

#include <QHBoxLayout>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/app/QAppServices.h"
#include "foundation/base/QSError.h"
#include "platform/core/CodePage.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/ImageList.h"
#include "platform/core/Files.h"

namespace {
// A null list or a null image gives an empty icon, so the item shows just its caption.
QIcon IconOf(const platform::TImageList* list, int index) {
    const platform::TBitmap32* image = list ? list->Image(index) : nullptr;
    return image ? QIcon(QPixmap::fromImage(image->Image())) : QIcon();
}
} // namespace

TB8GuiIconSelectForm::TB8GuiIconSelectForm() {
    setWindowTitle("Select Icon");
    resize(451, 318);
    setMinimumSize(150, 150);
    IconLV = new QListWidget(this);
    IconLV->setViewMode(QListView::IconMode);
    IconLV->setResizeMode(QListView::Adjust);
    // Items cannot be dragged about, which keeps the row order in step with the image order.
    IconLV->setMovement(QListView::Static);
    IconLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    IconLV->setSelectionMode(QAbstractItemView::SingleSelection);
    IconLV->setFrameShape(QFrame::NoFrame);
    auto* panel = new QWidget(this);
    panel->setFixedHeight(35);
    BtnAddIcon = new QPushButton("&Add Icon...", panel);
    BtnOK = new QPushButton("&OK", panel);
    BtnCancel = new QPushButton("&Cancel", panel);
    for (QPushButton* b : {BtnAddIcon, BtnOK, BtnCancel}) b->setFixedSize(75, 25);
    BtnOK->setDefault(true);
    // Hidden until SetAddIconVisible asks for it. As the form is shared, one caller's choice lasts
    // until the next call.
    BtnAddIcon->setVisible(false);
    auto* row = new QHBoxLayout(panel);
    row->addWidget(BtnAddIcon);
    row->addStretch();
    row->addWidget(BtnOK);
    row->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(IconLV, 1);
    layout->addWidget(panel);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnAddIcon, &QPushButton::clicked, this, [this] { AddIconClicked(); });
    connect(IconLV, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { accept(); });
}

TB8GuiIconSelectForm::~TB8GuiIconSelectForm() = default;

// Each item carries its image number under UserRole and its image index under the role after it. A
// negative Row appends.
void TB8GuiIconSelectForm::AddItem(int Image, int Number, const std::string& Caption, int Row) {
    auto* item = new QListWidgetItem(IconOf(ImageList, Image), QString::fromStdString(platform::Cp1252ToUtf8(Caption)));
    item->setData(Qt::UserRole, Number);
    item->setData(Qt::UserRole + 1, Image);
    IconLV->insertItem(Row < 0 ? IconLV->count() : Row, item);
}

void TB8GuiIconSelectForm::LoadIcons(platform::TImageList* List, bool WithNone, const TQStringList* Captions) {
    // The lists are compared by address, so a repeated call with the same list also leaves the
    // captions and the "None" item as they are.
    if (List == ImageList) return;
    // Painting is held back while the list is rebuilt and must be switched on again at the end.
    IconLV->setUpdatesEnabled(false);
    ImageList = List;
    IconLV->clear();
    IconLV->setSelectionMode(QAbstractItemView::SingleSelection);
    if (List) {
        IconLV->setIconSize(QSize(List->Width(), List->Height()));
        for (int i = 0; i < List->Count(); ++i) {
            std::string caption = std::to_string(i + 1);
            // A missing or empty caption falls back to the image number: three images with the
            // captions "Well" and "" are shown as "Well", "2" and "3".
            if (Captions && static_cast<int>(Captions->size()) > i && !(*Captions)[static_cast<size_t>(i)].empty())
                caption = (*Captions)[static_cast<size_t>(i)];
            AddItem(i, i + 1, caption, -1);
        }
    }
    // "None" comes last with the number 0, so the rows before it match the image indexes.
    if (WithNone) AddItem(-1, 0, "None", -1);
    IconLV->setUpdatesEnabled(true);
}

void TB8GuiIconSelectForm::SetAddIconVisible(bool Visible) { BtnAddIcon->setVisible(Visible); }

// Red goes into the lowest byte: red 255, green 128, blue 0 gives 0x000080FF.
uint32_t TB8GuiIconSelectForm::GetListColor() const {
    const QColor c = IconLV->palette().color(QPalette::Base);
    return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 | static_cast<uint32_t>(c.blue()) << 16;
}

// Index is a row, not an image number. One outside the list leaves nothing selected, and
// SelectedIcon then answers -1.
void TB8GuiIconSelectForm::SelectIcon(int Index) {
    IconLV->clearSelection();
    if (Index >= 0 && Index < IconLV->count()) {
        IconLV->item(Index)->setSelected(true);
        IconLV->setCurrentRow(Index);
    }
}

int TB8GuiIconSelectForm::SelectedIcon() const {
    for (int i = 0; i < IconLV->count(); ++i)
        if (IconLV->item(i)->isSelected()) return i;
    return -1;
}

// -1 means there is no such row, which differs from the 0 of the "None" item.
int TB8GuiIconSelectForm::ItemNumber(int Index) const {
    if (Index < 0 || Index >= IconLV->count()) return -1;
    return IconLV->item(Index)->data(Qt::UserRole).toInt();
}

void TB8GuiIconSelectForm::AddIconClicked() {
    if (!ImageList) return;
    std::unique_ptr<TQDialogService> dialogs = MakeDialogService();
    if (!dialogs) return;
    TQOpenDialogState state;
    state.Title = "Open";
    state.Filter = "All pictures|*.png;*.bmp;*.jpg;*.jpeg;*.gif|All Files|*.*";
    if (!dialogs->ExecuteOpenDialog(state)) return;
    QImage picture(QString::fromStdString(platform::NativePath(state.FileName)));
    if (picture.isNull()) throw EQSError("Cannot load the picture " + state.FileName + ".");
    // The picture is stretched to the list's image size without keeping its proportions: 64 by 32
    // drawn into 16 by 16 is squeezed to half its width.
    platform::TBitmap32 bitmap(ImageList->Width(), ImageList->Height());
    {
        // The inner block ends the painter before the bitmap is handed to the image list.
        QPainter painter(&bitmap.Image());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, ImageList->Width(), ImageList->Height()), picture);
    }
    const int image = ImageList->Add(bitmap);
    // A negative index means that the list did not take the image; neither the items nor Added
    // change.
    if (image < 0) return;
    // The count after adding is the new icon's number. With five icons and "None", the new one
    // gets number 6 and row 5, and "None" moves to row 6. Without a "None" item it goes to the
    // end.
    const int count = ImageList->Count();
    // Before "None" (the item numbered 0), so that the position of an icon
    // stays its image index and "None" keeps meaning none.
    int row = IconLV->count();
    for (int i = 0; i < IconLV->count(); ++i)
        if (ItemNumber(i) == 0) {
            row = i;
            break;
        }
    AddItem(image, count, std::to_string(count), row);
    Added = true;
}

// Request 0 answers the instance or null without creating it, 1 creates it when needed and 2
// destroys it together with its form. Pointers obtained earlier are invalid after 2, and a later 1
// starts with a new controller that has no form yet.
TB8ControlerCommonDialogs* TB8ControlerCommonDialogs::AccessInstance(int Request) {
    static std::unique_ptr<TB8ControlerCommonDialogs> instance;
    switch (Request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TB8ControlerCommonDialogs>();
        return instance.get();
    case 2: instance.reset(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(Request) + " in AccessInstance");
    }
}

TB8ControlerCommonDialogs::~TB8ControlerCommonDialogs() = default;

// The form is built at the first call, which must come after the Qt application object exists. The
// controller keeps ownership, so callers must not delete it.
TB8GuiIconSelectForm* TB8ControlerCommonDialogs::IconSelectForm() {
    if (!Form) Form = std::make_unique<TB8GuiIconSelectForm>();
    return Form.get();
}
