/*
 * Keeps window geometry in the registry between runs and builds modal dialogs with a row of
 * standard buttons. Loading settles the size first, then the position, and passes that position
 * through KeepOnScreen before the window moves. TQBaseDialog owns the QDialog, and a clicked
 * button's result travels through done() to the value Execute returns. TQRichEditDlg puts a text
 * area above the buttons and, when persistent, restores its placement on construction and saves it
 * on destruction. ShowTextWindow runs such a dialog without persistence, or hands it to an
 * installed runner.
 */
#include "platform/gui/FormPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include <stdexcept>

#include "platform/core/CodePage.h"
#include "platform/core/Registry.h"

namespace platform {

namespace {

int gPositionsKnown = -1;
void (*gTextRunner)(TQRichEditDlg&) = nullptr;

// Indexed by kind together with kResults, so both tables need the same order and 11 entries.
const char* const kCaptions[] = {"&Yes", "&No", "&OK", "&Cancel", "&Abort", "&Retry",
                                 "&Ignore", "A&ll", "&Error", "&Error", "&Help"};
// These go to QDialog::done. A 0 equals QDialog::Rejected, which exec also returns when the window
// is closed without a button.
const int kResults[] = {6, 7, 1, 2, 3, 4, 5, 8, 0, 0, 0};

QRect ScreenGeometry() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// A missing value and a read that throws both give def, so a bad entry does not stop the window
// from opening.
int ReadInt(Registry& reg, const std::string& name, int def) {
    try {
        return reg.ValueExists(name) ? reg.ReadInteger(name) : def;
    } catch (const std::exception&) {
        return def;
    }
}

} // namespace

QPoint KeepOnScreen(const QPoint& pos, const QSize& size) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return pos;
    const QRect frame(pos, size);
    QRect nearest;
    long nearestDistance = -1;
    for (QScreen* s : screens) {
        const QRect g = s->availableGeometry();
        if (g.intersects(frame)) return pos;
        const QPoint d = g.center() - frame.center();
        const long distance = static_cast<long>(d.x()) * d.x() + static_cast<long>(d.y()) * d.y();
        if (nearestDistance < 0 || distance < nearestDistance) {
            nearest = g;
            nearestDistance = distance;
        }
    }
    QPoint p = pos;
    // QRect::right() is left + width - 1, hence the + 1. On a screen from 0, 1920 wide, a 400 wide
    // window at x 2500 moves to 1520. The max keeps the limits in order, as std::clamp requires,
    // when the window is wider than the screen; its left edge then meets the screen's.
    p.setX(std::clamp(p.x(), nearest.left(), std::max(nearest.left(), nearest.right() + 1 - size.width())));
    p.setY(std::clamp(p.y(), nearest.top(), std::max(nearest.top(), nearest.bottom() + 1 - size.height())));
    return p;
}

bool WindowPositionsKnown() {
    if (gPositionsKnown >= 0) return gPositionsKnown != 0;
    return QGuiApplication::platformName() != "wayland";
}

void SetWindowPositionsKnownForTests(int Known) { gPositionsKnown = Known; }

void LoadFormPlacement(QWidget* Form, const std::string& Key, const std::string& Name,
                       const TPlacementRect& D, bool RestoreSize, bool ReadMaximised, bool& Maximised) {
    Registry reg(RegRoot::CurrentUser);
    reg.OpenKey(Key, true);
    int width = Form->width(), height = Form->height();
    if (RestoreSize) {
        // A default rectangle supplies a size only when its edges are in order; unset edges (-1,
        // -1) leave the current width and height as the fallback.
        const int w = D.Left < D.Right ? D.Right - D.Left : width;
        const int h = D.Top < D.Bottom ? D.Bottom - D.Top : height;
        width = ReadInt(reg, Name + " Width", w);
        height = ReadInt(reg, Name + " Height", h);
        Form->resize(width, height);
        // The window's minimum and maximum size may have changed the request, and the position
        // below needs the real size.
        width = Form->width();
        height = Form->height();
    }
    const QRect screen = ScreenGeometry();
    int top, left;
    // A stored value wins, and with neither edge given the window is centred: height 480 on a 1080
    // screen gives 300. With just a bottom edge the top is counted back from it, so Bottom 800 and
    // height 300 give 500.
    if (reg.ValueExists(Name + " Top") || (D.Top < 0 && D.Bottom < 0))
        top = ReadInt(reg, Name + " Top", (screen.height() - height) / 2);
    else if (D.Top < 0)
        top = D.Bottom - height;
    else
        top = D.Top;
    if (reg.ValueExists(Name + " Left") || (D.Left < 0 && D.Right < 0))
        left = ReadInt(reg, Name + " Left", (screen.width() - width) / 2);
    else if (D.Left < 0)
        left = D.Right - width;
    else
        left = D.Left;
    Form->move(KeepOnScreen(QPoint(left, top), QSize(width, height)));
    // The state is just reported; showing the window maximised is up to the caller.
    Maximised = ReadMaximised ? (reg.ValueExists(Name + " Maximised") ? reg.ReadBool(Name + " Maximised")
                                                                      : Form->isMaximized())
                              : false;
}

void SaveFormPlacement(QWidget* Form, const std::string& Key, const std::string& Name, bool WithMaximised,
                       bool WithSize) {
    Registry reg(RegRoot::CurrentUser);
    if (!reg.OpenKey(Key, true)) return;
    const bool maximised = Form->isMaximized();
    if (WithMaximised) reg.WriteBool(Name + " Maximised", maximised);
    // A maximised window's geometry is not written, so the values saved earlier stay for its
    // normal state.
    if (maximised && WithMaximised) return;
    if (WindowPositionsKnown()) {
        reg.WriteInteger(Name + " Top", Form->y());
        reg.WriteInteger(Name + " Left", Form->x());
    }
    if (WithSize) {
        reg.WriteInteger(Name + " Width", Form->width());
        reg.WriteInteger(Name + " Height", Form->height());
    }
}

std::string ButtonCaption(int Kind) { return Kind >= 0 && Kind <= 10 ? kCaptions[Kind] : std::string(); }
int ButtonResult(int Kind) { return Kind >= 0 && Kind <= 10 ? kResults[Kind] : 0; }
int ButtonCount(uint16_t Set) {
    int n = 0;
    for (int k = 0; k <= 10; ++k)
        if (Set & (1u << k)) ++n;
    return n;
}

TQBaseDialog::TQBaseDialog(const std::string& Caption, const std::string& Base, bool P, uint16_t Set) {
    form_ = new QDialog(nullptr, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                                     Qt::WindowCloseButtonHint);
    form_->setWindowTitle(QString::fromStdString(Cp1252ToUtf8(Caption)));
    const int n = ButtonCount(Set);
    if (Resizable()) {
        // Each button takes 63 pixels: three need 3 * 63 + 7 = 196, while two (133) fall back to
        // 150.
        minWidth_ = std::max(150, n * 63 + 7);
        form_->setMinimumSize(minWidth_, minHeight_);
    } else {
        form_->setSizeGripEnabled(false);
    }
    auto* layout = new QVBoxLayout(form_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bottom = new QWidget(form_);
    bottom->setFixedHeight(31);
    layout->addStretch();
    layout->addWidget(bottom);
    if (n > 0) {
        auto* panel = new QWidget(bottom);
        panel->setFixedSize(n * 63, 31);
        auto* row = new QHBoxLayout(bottom);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch();
        row->addWidget(panel);
        int position = 0;
        for (int k = 0; k <= 10; ++k) {
            if (!(Set & (1u << k))) continue;
            auto* b = new QPushButton(QString::fromStdString(ButtonCaption(k)), panel);
            // position counts the buttons made so far, not the kind, so gaps in the set close up:
            // x runs 2, 65, 128.
            b->setGeometry(2 + 63 * position, 3, 60, 25);
            const int result = ButtonResult(k);
            QObject::connect(b, &QPushButton::clicked, form_, [this, result] { form_->done(result); });
            buttons_.push_back(b);
            ++position;
        }
    }
    Persist = P;
    RegistryBase = Base;
}

// The form has no Qt parent, so it is freed here, and its child widgets go with it.
TQBaseDialog::~TQBaseDialog() { delete form_; }

void TQBaseDialog::RestorePlacement() {
    bool maximised = false;
    LoadFormPlacement(form_, RegistryBase + "Dialogs\\", DialogName(), TPlacementRect(), Resizable(), false,
                      maximised);
}

void TQBaseDialog::SavePlacement() {
    SaveFormPlacement(form_, RegistryBase + "Dialogs\\", DialogName(), true, Resizable());
}

void TQBaseDialog::FocusContent() {
    if (FocusControl) FocusControl->setFocus();
}

int TQBaseDialog::Execute(bool Centre) {
    if (Centre) {
        const QRect screen = ScreenGeometry();
        form_->move(screen.center() - QPoint(form_->width() / 2, form_->height() / 2));
    }
    FocusContent();
    return form_->exec();
}

TQRichEditDlg::TQRichEditDlg(const std::string& Caption, const std::string& Base, bool P, uint16_t Set)
    : TQBaseDialog(Caption, Base, P, Set) {
    edit_ = new QTextEdit(Form());
    edit_->setLineWrapMode(QTextEdit::NoWrap);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The base constructor installed this QVBoxLayout. Index 0 lies above the button strip, and
    // stretch 1 gives the text the spare height.
    static_cast<QVBoxLayout*>(Form()->layout())->insertWidget(0, edit_, 1);
    FocusControl = edit_;
    if (Persist)
        RestorePlacement();
    else
        Form()->move(ScreenGeometry().center() - QPoint(Form()->width() / 2, Form()->height() / 2));
}

TQRichEditDlg::~TQRichEditDlg() {
    // This must happen here: in the base destructor DialogName() would resolve to the base version
    // and the values would go under another name.
    if (Persist) SavePlacement();
}

void TQRichEditDlg::SetContent(const std::vector<std::string>& Lines) {
    QString text;
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (i) text += '\n';
        text += QString::fromStdString(Cp1252ToUtf8(Lines[i]));
    }
    edit_->setPlainText(text);
}

// Request 0 may return null. Request 2 makes pointers handed out earlier invalid, and a later
// request 1 builds a new object.
TQDlgControler* TQDlgControler::AccessInstance(int Request) {
    static std::unique_ptr<TQDlgControler> instance;
    switch (Request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TQDlgControler>();
        return instance.get();
    case 2: instance.reset(); return nullptr;
    default: throw std::runtime_error("Illegal request " + std::to_string(Request) + " in AccessInstance");
    }
}

void SetTextWindowRunner(void (*Runner)(TQRichEditDlg&)) { gTextRunner = Runner; }

void ShowTextWindow(bool AsRichText, const std::string& Caption, const std::string& FontName,
                    const std::vector<std::string>& Lines, int Height, int Width) {
    TQRichEditDlg dialog(Caption, std::string(), false, 1u << 2);
    // A size of 50 or less leaves that dimension at the dialog's own.
    if (Width > 50) dialog.Form()->resize(Width, dialog.Form()->height());
    if (Height > 50) dialog.Form()->resize(dialog.Form()->width(), Height);
    if (!FontName.empty()) dialog.Edit()->setFont(QFont(QString::fromStdString(FontName)));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    dialog.SetContent(Lines);
    QApplication::restoreOverrideCursor();
    (void)AsRichText;
    // The dialog lives on this stack frame, so a runner must not keep the reference after it
    // returns.
    if (gTextRunner) return gTextRunner(dialog);
    dialog.Execute(true);
}

} // namespace platform
