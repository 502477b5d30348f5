#include "shell/properties/B8ControlerRenderElementProperties.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "display/layers/B8RenderElementGpsUMD.h"
#include "display/layers/B8RenderElementUserIcons.h"
#include "display/render/QRenderElements.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/base/QSError.h"

namespace {

void OkCancel(QDialog* d, QPushButton*& ok, QPushButton*& cancel)
{
    ok = new QPushButton("&OK", d);
    cancel = new QPushButton("&Cancel", d);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
}

} // namespace

TB8GuiREDUserIconForm::TB8GuiREDUserIconForm()
{
    setWindowTitle("User Icons Layer Properties");
    resize(515, 71);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel("Icons", this));
    EditIconsFile = new QLineEdit(this);
    layout->addWidget(EditIconsFile, 1);
    BtnSelectFile = new QPushButton("...", this);
    BtnModifyIcons = new QPushButton("Modify Icons", this);
    OkCancel(this, BtnOK, BtnCancel);
    for (QPushButton* b : {BtnSelectFile, BtnModifyIcons, BtnOK, BtnCancel})
        layout->addWidget(b);
}

TB8GuiREDUserGPSForm::TB8GuiREDUserGPSForm()
{
    setWindowTitle("User GPS Layer Properties");
    resize(437, 106);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Icons Source", this), 0, 0);
    EditIconsFile = new QLineEdit(this);
    layout->addWidget(EditIconsFile, 0, 1, 1, 3);
    BtnSelectFile = new QPushButton("...", this);
    layout->addWidget(BtnSelectFile, 0, 4);
    layout->addWidget(new QLabel("Icons Width", this), 1, 0);
    SpinEditIconWidth = new QSpinBox(this);
    layout->addWidget(SpinEditIconWidth, 1, 1);
    layout->addWidget(new QLabel("Icons Height", this), 1, 2);
    SpinEditIconHeight = new QSpinBox(this);
    layout->addWidget(SpinEditIconHeight, 1, 3);
    for (QSpinBox* s : {SpinEditIconWidth, SpinEditIconHeight}) {
        s->setRange(8, 64);
        s->setValue(32);
    }
    BtnModifyIcons = new QPushButton("Modify Icons", this);
    OkCancel(this, BtnOK, BtnCancel);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    for (QPushButton* b : {BtnModifyIcons, BtnOK, BtnCancel})
        buttons->addWidget(b);
    layout->addLayout(buttons, 2, 0, 1, 5);
}

TB8ControlerRenderElementProperties* TB8ControlerRenderElementProperties::AccessInstance(int request)
{
    static std::unique_ptr<TB8ControlerRenderElementProperties> instance;
    switch (request) {
    case 0: return instance.get();
    case 1:
        if (!instance)
            instance = std::make_unique<TB8ControlerRenderElementProperties>();
        return instance.get();
    case 2: instance.reset(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

TB8GuiREDUserIconForm* TB8ControlerRenderElementProperties::UserIconForm()
{
    if (!IconForm) {
        IconForm = std::make_unique<TB8GuiREDUserIconForm>();
        QObject::connect(IconForm->BtnSelectFile, &QPushButton::clicked, IconForm.get(),
                         [this] { SelectFile(IconForm->EditIconsFile, "Icon Files|*.BMP"); });
    }
    return IconForm.get();
}

TB8GuiREDUserGPSForm* TB8ControlerRenderElementProperties::UserGPSForm()
{
    if (!GPSForm) {
        GPSForm = std::make_unique<TB8GuiREDUserGPSForm>();
        QObject::connect(GPSForm->BtnSelectFile, &QPushButton::clicked, GPSForm.get(),
                         [this] { SelectFile(GPSForm->EditIconsFile, "IMI Files|*.imi|BMP Files|*.bmp"); });
    }
    return GPSForm.get();
}

void TB8ControlerRenderElementProperties::SelectFile(QLineEdit* edit, const std::string& filter)
{
    if (!Dialogs || !edit)
        return;
    TQOpenDialogState st;
    st.Title = "Select Icons File";
    st.DefaultExt = "bmp";
    st.FileName = edit->text().toStdString();
    st.Filter = filter;
    if (Dialogs->ExecuteOpenDialog(st) && !st.FileName.empty())
        edit->setText(QString::fromStdString(st.FileName));
}

bool TB8ControlerRenderElementProperties::EditElement(TQCItem* element)
{
    auto* re = dynamic_cast<TQCBaseRenderElement*>(element);
    if (!re)
        return false;
    bool confirmed = false;
    switch (re->GetElementKind()) {
    case 2:
    case 16: {
        auto* icons = dynamic_cast<TB8RenderElementUserIcons*>(re);
        if (!icons)
            return false;
        TB8GuiREDUserIconForm* f = UserIconForm();
        f->EditIconsFile->setText(QString::fromStdString(icons->GetIconsFile()));
        confirmed = DialogRunner && DialogRunner(*f) == QDialog::Accepted;
        if (confirmed)
            icons->SetIconsFile(f->EditIconsFile->text().toStdString());
        break;
    }
    case 25: {
        auto* gps = dynamic_cast<TB8RenderElementGpsUMD*>(re);
        if (!gps)
            return false;
        TB8GuiREDUserGPSForm* f = UserGPSForm();
        f->EditIconsFile->setText(QString::fromStdString(gps->GetIconsFile()));
        f->SpinEditIconWidth->setValue(gps->GetIconWidth());
        f->SpinEditIconHeight->setValue(gps->GetIconHeight());
        confirmed = DialogRunner && DialogRunner(*f) == QDialog::Accepted;
        if (confirmed) {
            gps->SetIconsFile(f->EditIconsFile->text().toStdString());
            gps->SetIconWidth(static_cast<int16_t>(f->SpinEditIconWidth->value()));
            gps->SetIconHeight(static_cast<int16_t>(f->SpinEditIconHeight->value()));
        }
        break;
    }
    default:
        return false;
    }
    if (confirmed)
        TB8ControlerMsg::Instance()->Post(this, {msgMapDataChanged});
    return confirmed;
}
