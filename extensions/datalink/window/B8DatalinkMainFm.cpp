/*
 * Runs the data link's window: a workbook grid with menus, tool bar, text bar, name box, sheet
 * tabs and two status strips, plus the reading and writing of project files. Commands run inside
 * Guarded and change the workbook through Book(); the book answers through WorkbookChanged, which
 * renews tabs, bars and action states. Two flags keep that circle from feeding itself: Guard while
 * the window sets its own widgets, BarWriting while the text bar is the source. Long calculations
 * run in slices posted to the event loop, and saving or exporting waits for them. Clipboard text
 * is parsed and checked before any cell is written.
 */
#include "extensions/datalink/window/B8DatalinkMainFm.h"
#include "platform/gui/QtConvert.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <cmath>
#include <sstream>

#include "display/render/QBitMapImageGrid.h"
#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/datalink/B8DataLinkCache.h"
#include "extensions/datalink/B8DataLinkSheetCfg.h"
#include "extensions/datalink/B8DataLinkUserObjIO.h"
#include "extensions/datalink/window/B8DataLinkCfgSettingsFm.h"
#include "extensions/datalink/window/B8DataLinkSpreadsheet.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/QRegistry.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/FormPlacement.h"
#include "platform/sheet/WorkbookModule.h"
#include "platform/sheet/WorkbookView.h"
#include "shell/mainwindow/B8GuiMainFmBase.h"
#include "shell/sidebar/B8ControlerGUIBase.h"

using platform::sheet::CellRange;
using platform::sheet::CellStyle;
using platform::sheet::HAlign;
using platform::sheet::Workbook;
using platform::sheet::WorkbookChange;
using platform::sheet::kMaxCellsRead;
using platform::sheet::kSheetColumns;
using platform::sheet::kSheetRows;

using platform::Cp1252ToUtf8;
using platform::Utf8ToCp1252;

namespace {

// Sheet tabs sized by the ink of their names, not only by the font's
// ascent: a capital's macron (Ō, Ū) may rise above it, or come from a
// fallback font with a taller line; the label is then drawn without being
// clipped to a rectangle cut at the ascent.
class SheetTabStyle final : public QProxyStyle {
public:
    explicit SheetTabStyle(QStyle* base) : QProxyStyle(base) {}
    // Grows sheet tabs that have a text; other contents keep the base style's size. The two
    // overhangs count pixels beyond what the font itself reserves, so an ordinary name adds
    // nothing. With an ascent of 11 and ink reaching 13 above the baseline, above is 2 and the tab
    // becomes 4 pixels taller.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type != CT_TabBarTab) return s;
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab || tab->text.isEmpty()) return s;
        // One font for both measures: a name whose letters stay inside the
        // ascent keeps the tab's usual height.
        const QFont font = widget ? widget->font() : QApplication::font();
        const QFontMetrics fm(font);
        // The ink rectangle is measured from the baseline: its top is negative for what rises
        // above it, which is why the sign is turned before the ascent is taken off.
        const QRect ink = fm.tightBoundingRect(tab->text);
        // The line as laid out, fallback fonts included, against a line of
        // the font's own letters laid out the same way.
        const auto laidOut = [&font](const QString& text) {
            QTextLayout layout(text, font);
            layout.beginLayout();
            const QTextLine line = layout.createLine();
            layout.endLayout();
            return std::pair<qreal, qreal>(line.ascent(), line.descent());
        };
        const auto [ascent, descent] = laidOut(tab->text);
        const auto [plainAscent, plainDescent] = laidOut(QStringLiteral("X"));
        // The zero in both maxima keeps a small name from shrinking the tab. The fractional line
        // measures are rounded up, so half a pixel of overhang still gets a whole one.
        const int above = std::max({0, -ink.top() - fm.ascent(), int(std::ceil(ascent - plainAscent))});
        const int below = std::max({0, ink.bottom() - fm.descent(), int(std::ceil(descent - plainDescent))});
        // The label is centred: room on both sides for the larger overhang.
        s.rheight() += 2 * std::max(above, below);
        return s;
    }
    // The larger tab alone would not be enough: the text is still drawn into a rectangle cut at
    // the ascent, so clipping is switched off for every text drawn through this style.
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole role) const override {
        QProxyStyle::drawItemText(painter, rect, flags | Qt::TextDontClip, pal, enabled, text, role);
    }
};

using platform::ToQ;
using platform::FromQ;

// Shows the hourglass for the length of a scope. The destructor takes it off again, so an
// exception out of a load or save cannot leave it standing. Without a cursor manager both ends do
// nothing.
struct TBusyCursor {
    TQCursorManager* Cursors = TQCursorManager::AccessInstance(0);
    TBusyCursor() {
        if (Cursors) Cursors->PushCursor(crHourGlass);
    }
    ~TBusyCursor() {
        if (Cursors) Cursors->PopCursor();
    }
};

// Keeps one book update open over a run of changes, also on an exception.
struct TBookUpdate {
    Workbook& Book;
    explicit TBookUpdate(Workbook& book) : Book(book) { Book.BeginUpdate(); }
    // Runs during unwinding as well; a Begin without its End would leave the book inside an
    // update, where its calculation slices do not run.
    ~TBookUpdate() { Book.EndUpdate(); }
};

// An empty key stands for no application object, and LoadSettings and SaveSettings then leave the
// registry alone.
std::string DialogsKey() {
    TQAppControl* app = TQAppControl::AccessInstance(0);
    return app ? app->DialogsKey() : std::string();
}

// "\t", "\n" and "\\" inside a clipboard field.
std::string Escape(const std::string& text) {
    std::string out;
    // The clipboard format separates fields by tabs and cells by line ends, and ReadOwnCells
    // counts those characters to check the shape. So none may remain inside a field: a cell
    // holding a tab between a and b goes out as a, backslash, t, b. The backslash itself is
    // doubled, or Unescape could not tell the two apart.
    for (char ch : text) {
        if (ch == '\\') out += "\\\\";
        else if (ch == '\t') out += "\\t";
        else if (ch == '\n') out += "\\n";
        else if (ch == '\r') out += "\\r";
        else out += ch;
    }
    return out;
}

// The reverse of Escape. A backslash takes the next character with it: t, n and r become the
// control characters, anything else stands for itself, so a doubled backslash gives one. A single
// backslash at the very end has nothing to take and is kept as it is.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char n = text[++i];
        out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    }
    return out;
}

// The parts of `text` between `sep`s, when there are at most `most` of
// them; else none (counted before anything is made).
bool SplitAtMost(std::string_view text, char sep, std::size_t most, std::vector<std::string>& parts) {
    parts.clear();
    // Parts are one more than separators, so as many separators as `most` is already one part too
    // many. With most 2, "3<tab>2" has one tab and passes, while a second tab is refused before a
    // single string is made. Fewer parts than `most` pass too: callers that need an exact number
    // check the size themselves.
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), sep)) >= most) return false;
    // Empty parts are kept: an empty text gives one empty part, and a separator at the end gives
    // an empty last one. Column positions therefore stay right for rows with blank cells.
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find(sep, at);
        parts.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return true;
        at = end + 1;
    }
}

// Edge styles of a border preset: left, top, right, bottom, inner.
constexpr uint8_t kKeep = 14;
// One row for each button of the Borders menu. The index is shared: BorderPresetImage draws the
// row as the button's picture and ApplyBorderPreset writes it to the cells, so a row moved here
// moves in both. kKeep leaves an edge as the cell has it. Row 2, for example, sets the top edge to
// 1 and the bottom edge to 5 and touches neither the sides nor the inner edges.
constexpr uint8_t kBorderPresets[12][5] = {
    {0, 0, 0, 0, 0},
    {kKeep, kKeep, kKeep, 6, kKeep},
    {kKeep, 1, kKeep, 5, kKeep},
    {kKeep, kKeep, kKeep, 1, kKeep},
    {kKeep, kKeep, kKeep, 5, kKeep},
    {1, 1, 1, 1, 1},
    {1, kKeep, kKeep, kKeep, kKeep},
    {kKeep, 1, kKeep, 1, kKeep},
    {1, 1, 1, 1, kKeep},
    {kKeep, kKeep, 1, kKeep, kKeep},
    {kKeep, 1, kKeep, 6, kKeep},
    {5, 5, 5, 5, kKeep},
};

// Draws a preset over a dotted guide square whose sides run from pixel 3 to pixel 20. Edges that
// are kept or default draw nothing, so the first preset shows the guide alone.
QImage BorderPresetImage(int preset) {
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QPen(QColor(160, 160, 160), 1, Qt::DotLine));
    p.drawRect(3, 3, 17, 17);
    const uint8_t* e = kBorderPresets[preset];
    // `in` points from the edge towards the middle of the square. Style 6 uses it for a second
    // line two pixels further in: a bottom edge at y 20 gets its twin at y 18. Style 5 is drawn
    // two pixels wide instead.
    auto line = [&](uint8_t style, QPoint a, QPoint z, QPoint in) {
        if (style == kKeep || style == 0) return;
        p.setPen(QPen(Qt::black, style == 5 ? 2 : 1));
        p.drawLine(a, z);
        if (style == 6) p.drawLine(a + in * 2, z + in * 2);
    };
    line(e[0], {3, 3}, {3, 20}, {1, 0});
    line(e[1], {3, 3}, {20, 3}, {0, 1});
    line(e[2], {20, 3}, {20, 20}, {-1, 0});
    line(e[3], {3, 20}, {20, 20}, {0, -1});
    if (e[4] != kKeep && e[4] != 0) {
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(12, 3, 12, 20);
        p.drawLine(3, 12, 20, 12);
    }
    return img;
}

// The settings dialog runs modally, above other windows.
bool ExecSettings(TB8DataLinkCfgSettingsForm& form) {
    form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return form.exec() == QDialog::Accepted;
}

} // namespace

// ---- construction -----------------------------------------------------------------------------

TB8DataLinkMainForm::TB8DataLinkMainForm(QWidget* parent) : QMainWindow(parent, Qt::Tool) {
    setWindowTitle("Data Link");
    // Closing this window must not count as closing the program's last window, which would make Qt
    // end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TextBar = new QWidget(central);
    auto* bar = new QHBoxLayout(TextBar);
    bar->setContentsMargins(2, 2, 2, 2);
    RefPanel = new QLineEdit("A1", TextBar);
    RefPanel->setObjectName("NameBox");
    RefPanel->setFixedWidth(110);
    NameList = new QToolButton(TextBar);
    NameList->setObjectName("NameBoxList");
    NameList->setArrowType(Qt::DownArrow);
    NameList->setToolTip("Names");
    NameList->setPopupMode(QToolButton::InstantPopup);
    // Its own arrow says it drops down; the menu's mark beside it would say it twice.
    NameList->setStyleSheet("QToolButton#NameBoxList::menu-indicator { image: none; width: 0px; }");
    NameList->setMenu(new QMenu(NameList));
    // No taller than the box: the bar and the cells below it keep their places.
    NameList->setFixedHeight(RefPanel->sizeHint().height());
    NameList->setFocusPolicy(Qt::NoFocus);
    TextEdit = new QLineEdit(TextBar);
    bar->addWidget(RefPanel);
    bar->addWidget(NameList);
    bar->addWidget(TextEdit, 1);
    // Hidden until LoadSettings applies the stored choice through SetTextBarVisible, which also
    // sets the menu's check mark.
    TextBar->hide();
    layout->addWidget(TextBar);
    StoppedBar = new QLabel(central);
    StoppedBar->setObjectName("StoppedBar");
    StoppedBar->setWordWrap(true);
    StoppedBar->setStyleSheet("QLabel#StoppedBar { background: #fff1b8; color: #3d3000; "
                              "border-bottom: 1px solid #d8b840; padding: 4px 8px; }");
    StoppedBar->hide();
    layout->addWidget(StoppedBar);
    CalculatingBar = new QWidget(central);
    CalculatingBar->setObjectName("CalculatingBar");
    CalculatingBar->setAttribute(Qt::WA_StyledBackground, true);
    CalculatingBar->setStyleSheet("QWidget#CalculatingBar { background: #dde8f4; "
                                  "border-bottom: 1px solid #9bb4d0; }");
    auto* calculating = new QHBoxLayout(CalculatingBar);
    calculating->setContentsMargins(8, 2, 4, 2);
    CalculatingText = new QLabel(CalculatingBar);
    CalculatingText->setObjectName("CalculatingText");
    StopButton = new QPushButton("Stop", CalculatingBar);
    StopButton->setObjectName("StopCalculation");
    // A click leaves the keys with the grid.
    StopButton->setFocusPolicy(Qt::NoFocus);
    connect(StopButton, &QPushButton::clicked, this, [this] { Guarded([this] { StopCalculationCommand(); }); });
    calculating->addWidget(CalculatingText, 1);
    calculating->addWidget(StopButton);
    CalculatingBar->hide();
    layout->addWidget(CalculatingBar);
    LinkBook = new TBNLinkSpreadSheetBook(central);
    layout->addWidget(LinkBook->View(), 1);
    // The sheets, as tabs below the cells.
    SheetTabs = new QTabBar(central);
    SheetTabs->setShape(QTabBar::RoundedSouth);
    SheetTabs->setExpanding(false);
    SheetTabs->setDrawBase(false);
    // Over the program's own style (the proxy owns the copy it is given).
    auto* tabStyle = new SheetTabStyle(QStyleFactory::create(QApplication::style()->name()));
    // setStyle does not take ownership of the style, so the tab bar is made its parent and deletes
    // it.
    tabStyle->setParent(SheetTabs);
    SheetTabs->setStyle(tabStyle);
    layout->addWidget(SheetTabs);
    connect(SheetTabs, &QTabBar::currentChanged, this, [this](int index) {
        Guarded([&] {
            // RenewSheetTabs sets the current tab under Guard, so only a tab changed by the user
            // reaches the book. The range check covers the index -1 of an empty bar and the
            // moments when tabs and sheets differ in number.
            if (!Guard && index >= 0 && index < Book().SheetCount() && index != Book().ActiveSheet())
                Book().SetActiveSheet(index);
        });
    });
    // A tab renames its sheet by a double click or its right-click menu.
    connect(SheetTabs, &QTabBar::tabBarDoubleClicked, this, [this](int index) {
        if (index >= 0) Guarded([&] { RenameSheetCommand(index); });
    });
    SheetTabs->setContextMenuPolicy(Qt::CustomContextMenu);
    TabMenu = new QMenu(this);
    ActionRenameSheet = TabMenu->addAction("Rename Sheet...");
    connect(ActionRenameSheet, &QAction::triggered, this, [this] {
        // TabMenuSheet holds the clicked tab only while the menu is open. Triggered in another
        // way, the action finds -1 there and takes the active sheet.
        const int sheet = TabMenuSheet >= 0 ? TabMenuSheet : Book().ActiveSheet();
        Guarded([&] { RenameSheetCommand(sheet); });
    });
    connect(SheetTabs, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click beside the tabs gives -1 and opens no menu. exec returns after the chosen
        // action has run, so the index can be dropped on the line after it.
        TabMenuSheet = SheetTabs->tabAt(pos);
        if (TabMenuSheet < 0) return;
        TabMenu->exec(SheetTabs->mapToGlobal(pos));
        TabMenuSheet = -1;
    });
    setCentralWidget(central);
    LinkBook->OnOptions = [this] { Guarded([this] { ShowSettings(); }); };
    LinkBook->AfterCellToggle = [this] { SelectionChanged(); };
    // The order of these steps matters. The images must exist before the book is pointed at them,
    // the actions before the menus and the tool bar that show them, and CellMenu before it is
    // handed to the book. The listener is added after all of them, because WorkbookChanged writes
    // to the tabs, the bars and the actions.
    MakeRoleImages();
    LinkBook->RoleImages = &RoleImages;
    MakeActions();
    MakeMenus();
    MakeToolBar();
    LinkBook->CellMenu = CellMenu;
    LinkBook->Book().AddListener(this);
    // A slice of 50 milliseconds leaves the window room to answer keys and the Stop button between
    // two slices.
    SetCalculationSliceMs(50);
    // A formula the book corrected as it was entered says so in the status
    // bar (made now, so that it is in place when it first speaks).
    statusBar()->setSizeGripEnabled(false);
    Book().SetEntryNotice([this](const std::string& notice) { statusBar()->showMessage(ToQ(notice), 10000); });
    // Both signals are needed: the current cell can move inside a selection that stays the same,
    // and a selection can grow while the current cell stays.
    connect(LinkBook->View()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Guarded([this] { SelectionChanged(); }); });
    connect(LinkBook->View()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { Guarded([this] { SelectionChanged(); }); });
    // The text bar writes the top-left cell as the user types.
    connect(TextEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (Guard) return;
        Guarded([&] {
            const CellRange r = SelectionRange();
            // The bar is the source of this change: it keeps what was typed.
            const bool saved = BarWriting;
            BarWriting = true;
            // Puts the flag back on an exception too; left standing, it would keep WorkbookChanged
            // from ever renewing the text bar for changed cells.
            struct Restore {
                bool& Flag;
                bool Saved;
                ~Restore() { Flag = Saved; }
            } restore{BarWriting, saved};
            // While typing, the raw text goes into the cell with SetCellText. Reading it as an
            // entry, where a date or an amount becomes a number, waits until the bar loses the
            // focus.
            Book().SetCellText(Book().ActiveSheet(), r.Left, r.Top, FromQ(text));
            LinkBook->View()->viewport()->update();
        });
    });
    // A formula that cannot be entered is told why and stays in the bar to
    // be mended.
    connect(TextEdit, &QLineEdit::returnPressed, this, [this] {
        const CellRange r = SelectionRange();
        // An empty answer means that the text can be entered. The check comes before the focus
        // moves, because leaving the bar is what enters its text.
        if (const std::string why = Book().EntryFault(Book().ActiveSheet(), r.Left, r.Top, FromQ(TextEdit->text()));
            !why.empty()) {
            Message(why, TQMsgKind::Warning);
            TextEdit->setFocus();
            return;
        }
        // Nothing is written here: moving the focus to the grid sends the bar a FocusOut, and
        // eventFilter enters the text on it.
        LinkBook->View()->setFocus();
    });
    TextEdit->installEventFilter(this);
    // An edit of part of an array formula in the grid is refused with a message.
    LinkBook->View()->Refused = [this](const std::string& why) { Message(why, TQMsgKind::Information); };
    connect(RefPanel, &QLineEdit::returnPressed, this, [this] { Guarded([this] { GoToNameBoxAddress(); }); });
    RefPanel->installEventFilter(this);
    // The names are gathered each time the list opens, so the menu need not follow changes of the
    // book.
    connect(NameList->menu(), &QMenu::aboutToShow, this, [this] { Guarded([this] { FillNameList(); }); });
    resize(742, 351);
    RenewSheetTabs();
    UpdateActions();
}

// The book is let go in steps while this object is still whole. Its slice callback, entry notice
// and listener all lead back here and are cut first. It is then deleted by hand: left to Qt's
// parent, it would go only after this form's members, among them the RoleImages it points to, were
// destroyed.
TB8DataLinkMainForm::~TB8DataLinkMainForm() {
    LinkBook->Book().SetCalculationSlices(0, nullptr);
    LinkBook->Book().SetEntryNotice(nullptr);
    LinkBook->Book().RemoveListener(this);
    LinkBook->RoleImages = nullptr;
    delete LinkBook;
    LinkBook = nullptr;
}

// Builds the same twelve 13 by 13 marks twice: as images with transparency for the headers of the
// book, and as bitmaps in an image list. Both are filled in role order, so the role is the index
// in either. Both start empty, so a second call rebuilds them.
void TB8DataLinkMainForm::MakeRoleImages() {
    // Role 0: not linked; then the roles of the direct link's columns.
    const char* const marks[] = {"-", "+", "", "S", "Z", "T", "F", "B", "I", "s", "N", "C"};
    RoleImages.clear();
    OverlayImages = std::make_unique<TQBitMapImageList>();
    OverlayImages->SetCellWidth(13);
    OverlayImages->SetCellHeight(13);
    for (int role = 0; role < 12; ++role) {
        QImage img(13, 13, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, false);
            const QColor colour = role == 0 ? QColor(128, 128, 128) : QColor(0, 0, 160);
            p.setPen(colour);
            // Role 1 is drawn as a cross-hair and roles 6, 7 and 11 as boxes that differ in fill
            // or outline; their letters in `marks` are not used. The other roles draw their entry,
            // which for role 2 is empty and leaves the image blank.
            if (role == 1) {
                p.drawEllipse(2, 2, 8, 8);
                p.drawLine(6, 0, 6, 12);
                p.drawLine(0, 6, 12, 6);
            } else if (role == 6 || role == 7 || role == 11) {
                p.fillRect(2, 2, 9, 9, role == 6 ? QColor(192, 192, 192) : QColor(255, 255, 255));
                p.setPen(role == 11 ? QColor(200, 0, 0) : colour);
                p.drawRect(2, 2, 8, 8);
            } else {
                QFont f("Arial", 7);
                f.setBold(true);
                p.setFont(f);
                p.drawText(QRect(0, 0, 13, 13), Qt::AlignCenter, marks[role]);
            }
        }
        RoleImages.push_back(img);
        platform::TBitmap32 b;
        b.SetSize(13, 13);
        {
            QPainter p(&b.Image());
            // The bitmap is filled with magenta before the mark is drawn over it, and the same
            // colour is passed to AddImage. Every pixel the mark leaves transparent therefore
            // carries exactly that colour.
            p.fillRect(0, 0, 13, 13, QColor(255, 0, 255));
            p.drawImage(0, 0, img);
        }
        OverlayImages->AddImage(b, 0xFF00FF);
    }
}

void TB8DataLinkMainForm::MakeActions() {
    // Makes one command of the window. The effect runs through Guarded, so a command may throw.
    // The shortcut context limits the keys to this window and its children, so the same keys keep
    // their meaning in other windows; adding the action to the window is what makes the shortcut
    // work without a menu. An empty hint leaves Qt's own tip, taken from the caption.
    auto make = [this](const char* caption, const char* hint, QKeySequence key, std::function<void()> effect) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        if (*hint) a->setToolTip(QString::fromUtf8(hint));
        if (!key.isEmpty()) a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, [this, effect] { Guarded(effect); });
        addAction(a);
        return a;
    };
    ActionNewWorkbook = make("&New", "New Workbook", {}, [this] { NewWorkbook(kNewWorkbook, true); });
    ActionFileLoadWorkbook = make("&Load", "Open Workbook", QKeySequence("Ctrl+L"), [this] { LoadWorkbookCommand(); });
    // Asks for a name only while the workbook has none; otherwise it saves under the present name
    // without a question.
    ActionFileSaveWorkbook = make("&Save", "Save Workbook", QKeySequence("Ctrl+S"),
                                  [this] { QuerySave(ProjectFile == kNewWorkbook, false, false, true); });
    ActionFileSaveAs = make("Save &As...", "", {}, [this] { SaveAsCommand(); });
    ActionFileImportExcel = make("From E&xcel File", "Import From Excel", {}, [this] { ImportExcelCommand(); });
    ActionFileExportExcel = make("As E&xcel File", "Export As Excel", {}, [this] { ExportExcelCommand(); });
    ActionFileImportFromSelectUserObj =
        make("From Selected User Object...", "", {}, [this] { ImportFromUserObjectCommand(); });
    ActionFileExportToSelectedUserObj =
        make("To Selected User Object...", "", {}, [this] { ExportToUserObjectCommand(); });
    ActionClose = make("&Close", "Exit", {}, [this] { Close(); });
    ActionCut = make("Cu&t", "Cut", QKeySequence("Ctrl+X"), [this] { Cut(); });
    ActionCopy = make("&Copy", "Copy", QKeySequence("Ctrl+C"), [this] { Copy(); });
    ActionPaste = make("&Paste", "Paste", QKeySequence("Ctrl+V"), [this] { Paste(); });
    ActionSelectAll = make("Select All", "", QKeySequence("Ctrl+A"), [this] { SelectAll(); });
    actUndo = make("&Undo", "Undo", QKeySequence("Ctrl+Z"), [this] {
        Book().Undo();
        UpdateActions();
    });
    actRedo = make("&Redo", "Redo", {}, [this] {
        Book().Redo();
        UpdateActions();
    });
    // Both keys a spreadsheet takes for redo.
    actRedo->setShortcuts({QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")});
    // The Insert, Delete and Clear captions name only the object, "&Rows" or "&Sheet": the verb is
    // the title of the submenu they stand in.
    ActionInsertRow = make("&Rows", "", {}, [this] { InsertRows(); });
    ActionInsertColumn = make("&Columns", "", {}, [this] { InsertColumns(); });
    ActionInsertSheet = make("&Sheet", "", {}, [this] { InsertSheet(); });
    ActionDeleteRows = make("&Rows", "Delete Rows", {}, [this] { DeleteRows(); });
    ActionDeleteColumns = make("&Columns", "", {}, [this] { DeleteColumns(); });
    ActionDeleteSheet = make("&Sheet", "Delete Sheet", {}, [this] { DeleteSheet(); });
    ActionClearSheet = make("&Sheet", "Clear Sheet", {}, [this] { ClearSheet(); });
    ActionClearRows = make("&Rows", "Clear Rows", {}, [this] { ClearRows(); });
    ActionClearCols = make("&Columns", "", {}, [this] { ClearColumns(); });
    actFormatCells = make("Format Cells...", "", {}, [this] { FormatCells(); });
    actMergeCells = make("Merge cells", "Merge Cells", {}, [this] { MergeCells(); });
    actSplitCells = make("Split cells", "Split Cells", {}, [this] { SplitCells(); });
    actCellLeftAlign = make("", "Align Left", {}, [this] { SetAlignment(HAlign::Left); });
    actCellCenterAlign = make("", "Center", {}, [this] { SetAlignment(HAlign::Center); });
    actCellRightAlign = make("", "Align Right", {}, [this] { SetAlignment(HAlign::Right); });
    // The group is exclusive, so at most one of the three alignment buttons shows as pressed.
    auto* align = new QActionGroup(this);
    for (QAction* a : {actCellLeftAlign, actCellCenterAlign, actCellRightAlign}) {
        a->setCheckable(true);
        align->addAction(a);
    }
    // A checkable action has already changed its state when it is triggered, so isChecked() gives
    // the state wanted now and is passed straight on to the selection.
    actBold = make("", "Bold", {}, [this] { SetFontStyle(0, actBold->isChecked()); });
    actItalic = make("", "Italic", {}, [this] { SetFontStyle(1, actItalic->isChecked()); });
    actUnderline = make("", "Underline", {}, [this] { SetFontStyle(2, actUnderline->isChecked()); });
    for (QAction* a : {actBold, actItalic, actUnderline}) a->setCheckable(true);
    // These actions have no caption; the icon text is what their tool buttons show.
    actCellLeftAlign->setIconText("L");
    actCellCenterAlign->setIconText("C");
    actCellRightAlign->setIconText("R");
    actBold->setIconText("B");
    actItalic->setIconText("I");
    actUnderline->setIconText("U");
    ActionToolbar = make("To&olbar", "", {}, [this] { Formatting->setVisible(ActionToolbar->isChecked()); });
    ActionToolbar->setCheckable(true);
    ActionToolbar->setChecked(true);
    ActionToolbar->setVisible(false);
    // Turns on what the bar really shows, not on the check mark, which the click has already
    // flipped; SetTextBarVisible then sets the mark to match.
    ActionTextbar = make("Te&xtbar", "", {}, [this] { SetTextBarVisible(!TextBar->isVisible()); });
    ActionTextbar->setCheckable(true);
    ActionStayOnTop = make("&Stay on Top", "", {}, [this] { SetStayOnTop(ActionStayOnTop->isChecked()); });
    ActionStayOnTop->setCheckable(true);
    ActionStayOnTop->setChecked(StayOnTop);
    ActionCalculateNow = make("Calculate &Now", "Calculate Now", QKeySequence(Qt::Key_F9),
                              [this] { CalculateNowCommand(); });
}

// The same actions stand in the menu bar, the cell menu and the tool bar. Enabling or checking one
// in UpdateActions or SelectionChanged therefore shows in all of these places at once. MakeActions
// must have run before.
void TB8DataLinkMainForm::MakeMenus() {
    FileMenu = menuBar()->addMenu("&File");
    QMenu* workbook = FileMenu->addMenu("&Workbook");
    workbook->addActions({ActionFileLoadWorkbook, ActionFileSaveWorkbook, ActionFileSaveAs});
    workbook->addSeparator();
    workbook->addAction(ActionNewWorkbook);
    FileMenu->addSeparator();
    QMenu* import = FileMenu->addMenu("&Import");
    import->addAction(ActionFileImportExcel);
    import->addSeparator();
    import->addAction(ActionFileImportFromSelectUserObj);
    QMenu* exp = FileMenu->addMenu("&Export");
    exp->addAction(ActionFileExportExcel);
    exp->addSeparator();
    exp->addAction(ActionFileExportToSelectedUserObj);
    FileMenu->addSeparator();
    FileMenu->addAction(ActionClose);

    EditMenu = menuBar()->addMenu("&Edit");
    EditMenu->addActions({actUndo, actRedo});
    EditMenu->addSeparator();
    EditMenu->addActions({ActionCut, ActionCopy, ActionPaste});
    EditMenu->addSeparator();
    EditMenu->addAction(ActionSelectAll);
    EditMenu->addSeparator();
    // The shape shared by the Insert and Delete menus: rows and columns together, the sheet apart
    // below a line, so that it is not hit by mistake for one of them.
    auto three = [](QMenu* parent, const char* title, QAction* a, QAction* b, QAction* c) {
        QMenu* m = parent->addMenu(title);
        m->addActions({a, b});
        m->addSeparator();
        m->addAction(c);
        return m;
    };
    three(EditMenu, "&Insert", ActionInsertRow, ActionInsertColumn, ActionInsertSheet);
    three(EditMenu, "&Delete", ActionDeleteRows, ActionDeleteColumns, ActionDeleteSheet);
    QMenu* clear = EditMenu->addMenu("C&lear");
    // The Clear menus name their own items.
    QAction* clearRows = clear->addAction("&Rows");
    QAction* clearCols = clear->addAction("C&olumns");
    // These entries only pass the click on, so their own captions and access keys differ while the
    // work and its error handling stay with the one action.
    connect(clearRows, &QAction::triggered, ActionClearRows, &QAction::trigger);
    connect(clearCols, &QAction::triggered, ActionClearCols, &QAction::trigger);
    clear->addSeparator();
    clear->addAction(ActionClearSheet);
    EditMenu->addSeparator();
    EditMenu->addAction(ActionCalculateNow);
    EditMenu->addSeparator();
    EditMenu->addAction(actFormatCells);

    ViewMenu = menuBar()->addMenu("&View");
    ViewMenu->addAction(ActionToolbar);
    ViewMenu->addAction(ActionTextbar);
    ViewMenu->addSeparator();
    ViewMenu->addAction(ActionStayOnTop);

    CellMenu = new QMenu(this);
    CellMenu->addActions({ActionCopy, ActionCut, ActionPaste});
    CellMenu->addSeparator();
    three(CellMenu, "Insert", ActionInsertRow, ActionInsertColumn, ActionInsertSheet);
    three(CellMenu, "Delete", ActionDeleteRows, ActionDeleteColumns, ActionDeleteSheet);
    QMenu* cellClear = CellMenu->addMenu("Clear");
    QAction* cr = cellClear->addAction("Rows");
    QAction* cc = cellClear->addAction("Columns");
    connect(cr, &QAction::triggered, ActionClearRows, &QAction::trigger);
    connect(cc, &QAction::triggered, ActionClearCols, &QAction::trigger);
    cellClear->addSeparator();
    cellClear->addAction(ActionClearSheet);
    CellMenu->addSeparator();
    CellMenu->addAction(actFormatCells);
}

// Builds the formatting bar. Its font and size boxes are written by SelectionChanged as the
// selection moves, and write to the selection when the user picks a value.
void TB8DataLinkMainForm::MakeToolBar() {
    Formatting = addToolBar("Formatting");
    Formatting->setMovable(false);
    auto* save = Formatting->addAction("Save");
    connect(save, &QAction::triggered, ActionFileSaveWorkbook, &QAction::trigger);
    auto* load = Formatting->addAction("Load");
    connect(load, &QAction::triggered, ActionFileLoadWorkbook, &QAction::trigger);
    Formatting->addSeparator();
    Formatting->addActions({ActionCut, ActionCopy, ActionPaste});
    Formatting->addSeparator();
    FontBox = new QFontComboBox(Formatting);
    FontBox->setCurrentFont(QFont("Tahoma"));
    FontBox->setMaximumWidth(150);
    Formatting->addWidget(FontBox);
    SizeBox = new QComboBox(Formatting);
    SizeBox->setEditable(true);
    for (const char* size : {"8", "9", "10", "11", "12", "14", "16", "18", "20 ", "22", "24", "26", "28", "36", "48",
                             "72"})
        SizeBox->addItem(size);
    SizeBox->setCurrentText("10");
    // Only digits can be typed.
    SizeBox->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), SizeBox));
    SizeBox->setMaximumWidth(55);
    Formatting->addWidget(SizeBox);
    Formatting->addSeparator();
    Formatting->addActions({actCellLeftAlign, actCellCenterAlign, actCellRightAlign});
    Formatting->addSeparator();
    Formatting->addActions({actBold, actItalic, actUnderline});
    Formatting->addSeparator();
    BordersButton = new QToolButton(Formatting);
    BordersButton->setText("Borders");
    BordersButton->setPopupMode(QToolButton::InstantPopup);
    BordersMenu = new QMenu(BordersButton);
    // Twelve presets in four columns of three.
    auto* grid = new QWidget(BordersMenu);
    auto* gl = new QGridLayout(grid);
    gl->setContentsMargins(2, 2, 2, 2);
    gl->setSpacing(2);
    for (int preset = 0; preset < 12; ++preset) {
        auto* b = new QToolButton(grid);
        b->setIcon(QIcon(QPixmap::fromImage(BorderPresetImage(preset))));
        b->setIconSize(QSize(24, 24));
        b->setAutoRaise(true);
        b->setObjectName(QString("BorderPreset%1").arg(preset));
        // Row and column come from one index: preset 5 lands in row 1, column 1, and preset 11 in
        // row 2, column 3.
        gl->addWidget(b, preset / 4, preset % 4);
        connect(b, &QToolButton::clicked, this, [this, preset] {
            // A click on a widget inside a menu does not close the menu, so it is closed by hand,
            // and before the borders are applied, which may open a message.
            BordersMenu->close();
            Guarded([&] { ApplyBorderPreset(preset); });
        });
    }
    auto* wa = new QWidgetAction(BordersMenu);
    wa->setDefaultWidget(grid);
    BordersMenu->addAction(wa);
    BordersButton->setMenu(BordersMenu);
    Formatting->addWidget(BordersButton);

    // textActivated comes from the user's choice and not from setCurrentFont or setCurrentText, so
    // SelectionChanged can show a cell's font without writing it back to the cells. The keys then
    // return to the grid.
    connect(FontBox, &QFontComboBox::textActivated, this, [this](const QString& name) {
        Guarded([&] { SetFontName(FromQ(name)); });
        LinkBook->View()->setFocus();
    });
    connect(SizeBox, &QComboBox::textActivated, this, [this](const QString& text) {
        Guarded([&] { ApplySizeText(FromQ(text)); });
        LinkBook->View()->setFocus();
    });
}

// ---- TBNDataLinkGUI -------------------------------------------------------------------------

Workbook& TB8DataLinkMainForm::Book() { return LinkBook->Book(); }

TBNDataLinkSheetCfg* TB8DataLinkMainForm::GetActiveLinkCfg() { return LinkBook->GetActiveLinkCfg(); }

// A name equal to the present one is not loaded again. OpenProject sets ProjectFile only when the
// file was read, so a missing or unreadable file leaves the old name; a blank one is replaced by
// the name of a new workbook.
void TB8DataLinkMainForm::SetProjectFile(const std::string& name) {
    if (!SameTextAscii(name, ProjectFile)) OpenProject(name);
    if (TrimBlanks(ProjectFile).empty()) ProjectFile = kNewWorkbook;
}

bool TB8DataLinkMainForm::IsModified() { return Book().IsModified(); }

void TB8DataLinkMainForm::SetModified(bool flag) {
    // Works in one direction: false is ignored here. The mark is taken off where the book is known
    // to match a file or to be new, directly on the book.
    if (flag) Book().SetModified(true);
}

// Reads what SaveSettings writes, under the same value names; a name changed in one must be
// changed in the other. Every read brings its own default, so a first start without stored values
// works.
void TB8DataLinkMainForm::LoadSettings() {
    const std::string key = DialogsKey();
    if (key.empty()) return;
    TB8ControlerDatalink* controller = TB8ControlerDatalink::AccessInstance(0);
    if (controller)
        controller->SetIconsFile(
            ReadRegString(HKEY_CURRENT_USER, key, "Current Icons File", controller->GetIconsFile()));
    platform::TPlacementRect def;
    if (TB8MainFormBase* main = TB8MainFormBase::MainForm()) {
        const QRect g = main->frameGeometry();
        // Without a stored placement the window takes the bottom third of the main window at its
        // full width. For a main window from 0 to 899, 900 pixels high, the top is 899 - 300 =
        // 599.
        def = {g.left(), g.bottom() - g.height() / 3, g.right(), g.bottom()};
    }
    bool maximised = false;
    platform::LoadFormPlacement(this, key, "Data Link", def, true, false, maximised);
    SetTextBarVisible(ReadRegBool(HKEY_CURRENT_USER, key, "Data Link Textbar", true));
    StayOnTop = ReadRegBool(HKEY_CURRENT_USER, key, "Stay on top", true);
    ActionStayOnTop->setChecked(StayOnTop);
    ApplyTopOfStack();
    TBNDataLinkBookOptions& o = LinkBook->Options;
    o.UseColorDialog = ReadRegBool(HKEY_CURRENT_USER, key, "Data Link Use ColorDlg", true);
    o.AllowBoolToggle = ReadRegBool(HKEY_CURRENT_USER, key, "Data Link Use BoolToggle", true);
    // The display choices are limited to 0, 1 and 2: a stored 7 is taken as 2 and a negative value
    // as 0.
    o.ColorDisplay = std::clamp(ReadRegInteger(HKEY_CURRENT_USER, key, "Data Link ShowColorStr", 1), 0, 2);
    o.BoolDisplay = std::clamp(ReadRegInteger(HKEY_CURRENT_USER, key, "Data Link ShowBooleanStr", 1), 0, 2);
}

void TB8DataLinkMainForm::SaveSettings() {
    const std::string key = DialogsKey();
    if (key.empty()) return;
    if (TB8ControlerDatalink* controller = TB8ControlerDatalink::AccessInstance(0))
        WriteRegString(HKEY_CURRENT_USER, key, "Current Icons File", controller->GetIconsFile());
    platform::SaveFormPlacement(this, key, "Data Link", false, true);
    // The check mark is stored, not the bar's visibility: isVisible() is false for every child of
    // a hidden window, and the settings may be saved when this one is closed.
    WriteRegBool(HKEY_CURRENT_USER, key, "Data Link Textbar", ActionTextbar->isChecked());
    WriteRegBool(HKEY_CURRENT_USER, key, "Stay on top", StayOnTop);
    const TBNDataLinkBookOptions& o = LinkBook->Options;
    WriteRegBool(HKEY_CURRENT_USER, key, "Data Link Use ColorDlg", o.UseColorDialog);
    WriteRegBool(HKEY_CURRENT_USER, key, "Data Link Use BoolToggle", o.AllowBoolToggle);
    WriteRegInteger(HKEY_CURRENT_USER, key, "Data Link ShowColorStr", o.ColorDisplay);
    WriteRegInteger(HKEY_CURRENT_USER, key, "Data Link ShowBooleanStr", o.BoolDisplay);
}

// Builds the title from the file name, the active sheet and its link type. A sheet without a
// configuration is described as link type 0. It has to be renewed whenever one of the three
// changes.
std::string TB8DataLinkMainForm::CaptionText() const {
    TBNDataLinkSheetCfg* cfg = LinkBook->GetActiveLinkCfg();
    Workbook& book = LinkBook->Book();
    return "Brakon DataLink Std 1.04 " + ExtractFileName(ProjectFile) + " <" + book.SheetName(book.ActiveSheet()) +
           ">: " + LinkTypeDescription(cfg ? cfg->GetLinkType() : 0);
}

void TB8DataLinkMainForm::RenewCaption() { setWindowTitle(ToQ(CaptionText())); }

namespace {

// 10000 as "10,000", whatever the locale: counts of formulas read the same
// everywhere in the window.
std::string Grouped(std::size_t n) {
    std::string digits = std::to_string(n), out;
    // A comma goes before each digit that has a multiple of three digits from itself to the end,
    // but not before the first. For 1234567 these are the 2 (six left) and the 5 (three left),
    // giving 1,234,567.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string FormulasCounted(std::size_t n) { return Grouped(n) + (n == 1 ? " formula" : " formulas"); }

// How many stopped formulas the bar names by their cells.
constexpr std::size_t kStoppedNamed = 5;

// The cells of the book's stopped formulas ("B2", "'North Island'!C4" on
// another sheet than the active one) when there are exactly `n` cells
// showing #CALC!; else none (the bar then gives the count only).
std::vector<std::string> StoppedCells(const Workbook& book, std::size_t n) {
    std::vector<std::string> cells;
    // Walks the used part of every sheet. The caller asks only for small counts, but the walk
    // itself has the size of the book.
    for (int s = 0; s < book.SheetCount(); ++s) {
        std::string prefix;
        if (s != book.ActiveSheet()) {
            const std::string name = book.SheetName(s);
            // Names made of other characters than letters, digits and the underscore are quoted,
            // and a quote inside is doubled: O'Hara becomes 'O''Hara'!. Cells of the active sheet
            // get no prefix.
            const bool plain = std::all_of(name.begin(), name.end(), [](char ch) {
                return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
            });
            prefix = plain ? name + "!" : "'" + ReplaceAll(name, "'", "''") + "'!";
        }
        const int32_t lastRow = book.LastRow(s), lastCol = book.LastColumn(s);
        for (int32_t r = 0; r <= lastRow; ++r)
            for (int32_t c = 0; c <= lastCol; ++c) {
                if (book.GetCellKind(s, c, r) != platform::sheet::CellKind::Formula ||
                    book.GetCellText(s, c, r) != "#CALC!")
                    continue;
                // One match more than expected means that some formula shows the same text without
                // being counted as stopped. The cells can then not be told apart, and an empty
                // list is better than a wrong one.
                if (cells.size() == n) return {};
                cells.push_back(prefix + platform::sheet::CellName(c, r));
            }
    }
    if (cells.size() != n) return {};
    return cells;
}

} // namespace

// Shows or hides the strip about formulas that were not computed. It is called after every change
// of the book, so it must be cheap when nothing is new: text and cell list are made only when the
// count or the cause differs from what is shown.
void TB8DataLinkMainForm::RenewStoppedBar() {
    const std::size_t n = Book().StoppedFormulas();
    // With no stopped formulas left the user's stop is forgotten; otherwise the next time the book
    // reaches its limit would be put down to the user.
    if (n == 0) UserStopped = false;
    if (n == ShownStopped && UserStopped == ShownUserStop) return;
    ShownStopped = n;
    ShownUserStop = UserStopped;
    if (n > 0) {
        std::string cells;
        // Up to five cells are named; above that the walk through the sheets is saved and the
        // strip gives the count alone.
        if (n <= kStoppedNamed) {
            for (const std::string& cell : StoppedCells(Book(), n)) cells += (cells.empty() ? "" : ", ") + cell;
            if (!cells.empty()) cells = " (" + cells + ")";
        }
        const bool one = n == 1;
        StoppedBar->setText(ToQ(FormulasCounted(n) + (one ? " was" : " were") + " not computed" + cells + ": " +
                                (UserStopped ? "the calculation was stopped. "
                                             : "the workbook reached its limit of work for one calculation. ") +
                                (one ? "Its cell shows #CALC!; it is computed again when a cell it reads changes, "
                                     : "Their cells show #CALC!; they are computed again when a cell they read "
                                       "changes, ") +
                                "or by Calculate Now (F9)."));
    }
    StoppedBar->setVisible(n > 0);
}

// Follows the book's state: hidden when nothing is being calculated, otherwise it shows the book's
// own numbers. It runs after every slice, which makes the count move.
void TB8DataLinkMainForm::RenewCalculatingBar() {
    if (!Book().CalculationBusy()) {
        CalculatingBar->hide();
        return;
    }
    std::size_t done = 0, total = 0;
    Book().CalculationProgress(done, total);
    CalculatingText->setText(ToQ("Calculating\x85 " + Grouped(done) + " of " + Grouped(total) +
                                 (total == 1 ? " formula" : " formulas")));
    CalculatingBar->show();
}

void TB8DataLinkMainForm::SetCalculationSliceMs(int ms) {
    // The book calls back when a slice ends with work left, and ScheduleSlice posts the next. The
    // callback holds this window, so the destructor sets it to null.
    Book().SetCalculationSlices(ms, [this] { ScheduleSlice(); });
}

void TB8DataLinkMainForm::ScheduleSlice() {
    // The progress shows from the end of the first slice: a calculation
    // shorter than that shows none.
    RenewCalculatingBar();
    // One posted slice at a time: a second request while one waits in the event loop is dropped,
    // or the slices would multiply.
    if (SlicePosted) return;
    SlicePosted = true;
    // A timer of zero runs after the events already waiting, so typing and painting get their turn
    // between slices. The flag falls before the slice runs, because that slice may itself ask for
    // the next one.
    QTimer::singleShot(0, this, [this] {
        SlicePosted = false;
        Guarded([this] { NextSlice(); });
    });
}

void TB8DataLinkMainForm::NextSlice() {
    // A slice that ends unfinished posts the next one through ScheduleSlice.
    // Inside an update or a load the book waits for its end, which asks
    // again.
    if (Book().CalculationBusy()) Book().ContinueCalculation();
    RenewCalculatingBar();
    RenewStoppedBar();
}

void TB8DataLinkMainForm::FinishCalculation() {
    // A file (or the map) gets the values whole: what is left of the
    // calculation runs now, to its end (a window's calculation has no limit of work). Inside
    // an update of the book no slice runs (its end goes on): slices that
    // compute nothing, again and again, end the wait.
    for (int idle = 0; Book().CalculationBusy() && idle < 3;) {
        std::size_t before = 0, after = 0, total = 0;
        Book().CalculationProgress(before, total);
        if (Book().ContinueCalculation()) break;
        Book().CalculationProgress(after, total);
        idle = after == before ? idle + 1 : 0;
    }
    RenewCalculatingBar();
    RenewStoppedBar();
}

// Waits with the window alive, so the user can still watch the progress or press Stop. A nested
// event loop runs the posted slices, and a timer looks every 10 milliseconds whether the
// calculation has ended or no slice is posted any more. FinishCalculation then does what may be
// left, so the book is not busy with slices that could have run when this returns.
void TB8DataLinkMainForm::WaitForCalculation(const std::string& reason) {
    // Without slices posted (inside an update of the book) nothing goes on
    // by itself: what is left runs now.
    if (Book().CalculationBusy() && SlicePosted) {
        statusBar()->showMessage(ToQ(reason));
        // Makes event() swallow the status tips, which would wipe the reason from the status bar
        // during the wait.
        WaitingToSave = true;
        QEventLoop loop;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!Book().CalculationBusy() || !SlicePosted) loop.quit();
        });
        poll.start(10);
        loop.exec();
        WaitingToSave = false;
        statusBar()->clearMessage();
    }
    FinishCalculation();
}

void TB8DataLinkMainForm::StopCalculationCommand() {
    if (!Book().CalculationBusy()) return;
    Book().StopCalculation();
    // A stop that leaves no formula without a value is not reported as one. The flag is set before
    // RenewStoppedBar, which picks its wording by it.
    UserStopped = Book().StoppedFormulas() > 0;
    RenewCalculatingBar();
    RenewStoppedBar();
}

void TB8DataLinkMainForm::CalculateNowCommand() {
    // The cell being edited is entered first, so that its new content takes part in the
    // calculation.
    LinkBook->View()->CommitEdit();
    Book().CalculateNow();
    RenewCalculatingBar();
    RenewStoppedBar();
}

// Warns after a file was written, not before: the file stands, and the message says what it lacks.
// Nothing is shown when every formula was computed. UserStopped chooses between the two causes, as
// in the strip.
void TB8DataLinkMainForm::NoteStoppedInFile(const std::string& fileName) {
    const std::size_t n = Book().StoppedFormulas();
    if (n == 0) return;
    Message(ExtractFileName(fileName) + " was saved with " + FormulasCounted(n) + " not computed (" +
                (UserStopped ? "the calculation was stopped" : "the workbook's limit of work") +
                "): the file holds no value for them; they are computed when it is opened.",
            TQMsgKind::Warning);
}

void TB8DataLinkMainForm::RenewSheetTabs() {
    const bool saved = Guard;
    // Adding, removing and selecting tabs sends currentChanged; under Guard the handler ignores
    // it, so the book's active sheet is not changed by its own echo. The old value is put back, as
    // the call may come from code that already holds the flag.
    Guard = true;
    while (SheetTabs->count() > Book().SheetCount()) SheetTabs->removeTab(SheetTabs->count() - 1);
    // Tabs and sheets go together by index. Existing tabs are renamed in place and only the
    // missing ones are added, so the bar is not rebuilt for each change.
    for (int s = 0; s < Book().SheetCount(); ++s) {
        if (s >= SheetTabs->count()) SheetTabs->addTab(QString());
        SheetTabs->setTabText(s, ToQ(Book().SheetName(s)));
    }
    SheetTabs->setCurrentIndex(Book().ActiveSheet());
    Guard = saved;
}

// The cells and the two headers are painted in viewports of their own, and the link decorations
// appear in all of them, so each is asked to repaint.
void TB8DataLinkMainForm::Refresh() {
    platform::sheet::WorkbookView* view = LinkBook->View();
    view->viewport()->update();
    view->horizontalHeader()->viewport()->update();
    view->verticalHeader()->viewport()->update();
    RenewCaption();
    RenewStoppedBar();
}

void TB8DataLinkMainForm::NewWorkbook(const std::string& name, bool ask) {
    if (ask) {
        // Changes are offered for saving before anything is cleared, and
        // that answer decides (Cancel keeps the book as it is); an unnamed
        // workbook is given a name first, as "Save As" does. A book without
        // changes is only cleared on a Yes.
        if (Book().IsModified()) {
            if (QuerySave(ProjectFile == kNewWorkbook, true, true, true) == TQMsgResult::Cancel) return;
        } else if (!Confirm("Are you sure you want to start a new workbook (clear all data)?")) {
            return;
        }
    }
    // The modified mark is taken off after the clearing, so that the clearing itself does not
    // count as a change to save. The name is set before Refresh, which writes it into the title,
    // and the cache is told to drop everything it holds for the old cells.
    Book().Clear();
    Book().SetModified(false);
    ProjectFile = name;
    InvalidateDataLinkCache(citFull, kDataLinkNullRect);
    Refresh();
    UpdateActions();
}

// Without `append` the file replaces the book's content. With it, the file is read into a workbook
// of its own first, so one that cannot be read leaves this book as it was.
void TB8DataLinkMainForm::ImportWorkbook(const std::string& fileName, bool append) {
    std::string error;
    if (!append) {
        if (!platform::sheet::ImportWorkbookFile(Book(), fileName, error))
            Message("Unknown file format", TQMsgKind::Error);
        Refresh();
        return;
    }
    // The file's sheets after the book's own.
    Workbook other;
    if (!platform::sheet::ImportWorkbookFile(other, fileName, error)) {
        Message("Unknown file format", TQMsgKind::Error);
        return;
    }
    // One update around all sheets: the book takes the copying as a single run of changes, even if
    // a cell throws.
    TBookUpdate update(Book());
    for (int s = 0; s < other.SheetCount(); ++s) {
        const int to = Book().AddSheet(other.SheetName(s));
        // The last column is a walk of every row: once a sheet, not once a row.
        const int32_t lastColumn = other.LastColumn(s);
        for (int32_t r = 0; r <= other.LastRow(s); ++r)
            for (int32_t c = 0; c <= lastColumn; ++c) {
                // Truth values are copied as such, other filled cells by their input, so that a
                // formula arrives as a formula and not as its result. Empty cells bring only their
                // style, which keeps coloured or bordered blanks.
                bool truth = false;
                if (other.GetCellKind(s, c, r) == platform::sheet::CellKind::Boolean &&
                    other.GetCellTruth(s, c, r, truth))
                    Book().SetCellTruth(to, c, r, truth);
                else if (other.GetCellKind(s, c, r) != platform::sheet::CellKind::Empty)
                    Book().SetCellText(to, c, r, other.GetCellInput(s, c, r));
                Book().SetCellStyle(to, c, r, other.GetCellStyle(s, c, r));
            }
        // Merged ranges follow once the cells of the sheet are in place.
        for (const CellRange& m : other.Merges(s)) Book().Merge(to, m);
    }
}

TQMsgResult TB8DataLinkMainForm::QuerySave(bool askName, bool askQuestion, bool force, bool allowCancel) {
    // SaveProject raises this flag when both files are written. Reset before the question and read
    // after it, it tells a real save from a No or a Cancel, and only a real save is followed by
    // the note on formulas without values.
    JustSaved = false;
    platform::TDialogOwner owner(this);
    const TQMsgResult r = DataLinkQuerySave(*this, askName, askQuestion, force, allowCancel, DialogsOrApp());
    if (JustSaved) NoteStoppedInFile(ProjectFile);
    RenewCaption();
    return r;
}

void TB8DataLinkMainForm::Show() {
    show();
    raise();
    activateWindow();
}

void TB8DataLinkMainForm::Close() { close(); }

void TB8DataLinkMainForm::closeEvent(QCloseEvent* event) {
    // Closing only hides: the workbook stays until the program ends.
    QMainWindow::closeEvent(event);
    if (OnClose) OnClose();
}

bool TB8DataLinkMainForm::event(QEvent* event) {
    // The pointer passing over the menu bar or the tool bar sends their
    // actions' tips (empty ones clear the status bar): while a save waits,
    // its message stays.
    if (WaitingToSave && event->type() == QEvent::StatusTip) return true;
    return QMainWindow::event(event);
}

void TB8DataLinkMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The keys asked back have come (or another window took them since).
    if (event->type() == QEvent::ActivationChange) KeysAsked = false;
}

void TB8DataLinkMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // What the user types first goes into the cells.
    LinkBook->View()->setFocus();
    if (OnShow) OnShow();
}

// ---- project files --------------------------------------------------------------------------

bool TB8DataLinkMainForm::OpenProject(const std::string& fileName) {
    // A missing file changes nothing but the title and is the one case that answers false.
    if (!platform::FileExists(fileName)) {
        RenewCaption();
        return false;
    }
    {
        // The cursor belongs to this block, so it is back to normal before the window is refreshed
        // below.
        TBusyCursor busy;
        try {
            std::string error, leftOut;
            // A reader that reports an error joins the path of one that throws: both end in the
            // same message, with the project name unchanged.
            if (!platform::sheet::ImportWorkbookFile(Book(), fileName, error, &leftOut)) throw std::runtime_error(error);
            if (!leftOut.empty()) Message(leftOut, TQMsgKind::Warning);
            // The link configurations lie beside the workbook under the same name: roads.dlw goes
            // with roads.dlc. They are loaded after the workbook, whose sheets they belong to.
            LinkBook->LoadLinkFile(ChangeFileExt(fileName, ".dlc"));
            ProjectFile = fileName;
            // History and modified mark are cleared last: undo must not lead back into the former
            // book, and loading is not a change to save.
            Book().ClearHistory();
            Book().SetModified(false);
            InvalidateDataLinkCache(citFull, kDataLinkNullRect);
        } catch (const std::exception&) {
            Message("Error loading data link project file (" + fileName + ")", TQMsgKind::Error);
        }
    }
    Refresh();
    UpdateActions();
    return true;
}

// Writes the workbook and then its link file, and answers whether both succeeded. Project name,
// modified mark and JustSaved change only in that case, so after a failure the book still counts
// as unsaved under its old name.
bool TB8DataLinkMainForm::SaveProject(const std::string& fileName) {
    bool ok = false;
    // A calculation under way is waited for, the window answering: the file
    // gets its values whole (or, stopped, those computed).
    WaitForCalculation("Saving when the calculation ends\x85");
    {
        TBusyCursor busy;
        try {
            // The extension is forced, so a name typed as roads.txt is saved as roads.dlw, with
            // roads.dlc beside it.
            const std::string name = ChangeFileExt(fileName, ".dlw");
            const std::string folder = ExtractFilePath(name);
            // A missing folder is made; if it still does not exist afterwards, nothing is written.
            // A name without a folder goes to the current directory and needs no check.
            if (!folder.empty() && !platform::DirectoryExists(folder)) platform::ForceDirectories(folder);
            if (folder.empty() || platform::DirectoryExists(folder)) {
                std::string error, leftOut;
                if (platform::sheet::ExportWorkbookXlsx(Book(), name, error, &leftOut) &&
                    LinkBook->SaveLinkFile(ChangeFileExt(name, ".dlc"))) {
                    ProjectFile = name;
                    Book().SetModified(false);
                    ok = true;
                    JustSaved = true;
                    // Losses the user has already accepted in AskSaveLosses are not told again; a
                    // different text is, because it says something the question did not.
                    if (!leftOut.empty() && leftOut != LossesAsked) Message(leftOut, TQMsgKind::Warning);
                }
            }
        } catch (const std::exception&) {
            ok = false;
        }
    }
    // Asked for this save only.
    LossesAsked.clear();
    RenewCaption();
    return ok;
}

bool TB8DataLinkMainForm::AcceptSaveLosses(const std::string& fileName) {
    // The question names the file as SaveProject will write it, with its extension already
    // changed.
    return AskSaveLosses(ChangeFileExt(fileName, ".dlw"));
}

// Asks before a save that would drop something the format cannot hold. A book without losses
// passes without a question. An accepted text stays in LossesAsked so that the save after it does
// not repeat it; a refusal leaves that empty.
bool TB8DataLinkMainForm::AskSaveLosses(const std::string& fileName) {
    LossesAsked.clear();
    // The values a calculation under way would still change are not what
    // is asked about: the book's models are, which it does not touch.
    const std::string losses = platform::sheet::WorkbookXlsxLosses(Book());
    if (losses.empty()) return true;
    if (!Confirm("Saving " + ExtractFileName(fileName) + " will not keep all that the workbook holds:\n\n" + losses +
                 "\n\nSave anyway?"))
        return false;
    LossesAsked = losses;
    return true;
}

bool TB8DataLinkMainForm::AskProjectName(std::string& fileName) {
    platform::FileDialogSpec spec;
    spec.Save = true;
    spec.Filter = "Data Link Workbooks|*.dlw";
    spec.DefaultExt = "dlw";
    // A workbook that was never saved has no folder to start from; the dialog then opens where it
    // chooses.
    spec.InitialFolder = ProjectFile == kNewWorkbook ? std::string() : ExtractFilePath(ProjectFile);
    spec.Options = platform::fdoOverwritePrompt | platform::fdoPathMustExist;
    const bool chosen = platform::RunFileDialog(spec, this);
    ReturnToGrid();
    // The keys go back to the grid before the answer is looked at, so a cancelled dialog returns
    // them as well. fileName stays untouched on Cancel.
    if (!chosen) return false;
    fileName = spec.FileName;
    return true;
}

// Brackets every dialog of this window: true before it opens, false after it closes, always in
// pairs. A nested pair takes the depth from 1 to 2 and back and does nothing else; the focus is
// remembered on the step from 0 to 1 and given back on the step from 1 to 0.
void TB8DataLinkMainForm::SuspendStayOnTop(bool suspended) {
    // Changing the window's flags hides it and shows it again, and the
    // desktop hands the activation to the main window meanwhile: a dialog
    // opened next would take that one for its parent and give it the keys
    // when it closes. The dialogs this window opens are its own (they name
    // it their owner) and stay above it, active or not, so it stays as it
    // is. Dialogs may nest: the outermost decides, and its end restores.
    bool resumed = false;
    if (suspended) {
        if (SuspendDepth++ == 0) {
            TopSuspended = false;
            // The focus is noted only if this window has the keys or has just asked for them;
            // otherwise nothing is noted and the end of the dialog does not pull the focus here.
            // KeysAsked covers two dialogs in quick succession, when the second opens before the
            // desktop has made the window active again.
            KeysBeforeDialog = isActiveWindow() || KeysAsked ? focusWidget() : nullptr;
        }
    } else if (SuspendDepth > 0 && --SuspendDepth == 0) {
        TopSuspended = false;
        resumed = true;
    }
    ApplyTopOfStack();
    // A dialog opened from this window gives the keys back to the widget
    // that had them, whichever window the desktop activates as it closes.
    if (resumed && KeysBeforeDialog && isVisible()) {
        raise();
        activateWindow();
        // Activation is a request that the desktop may grant later; until changeEvent reports a
        // change, the window counts as having the keys.
        KeysAsked = !isActiveWindow();
        KeysBeforeDialog->setFocus(Qt::ActiveWindowFocusReason);
        KeysBeforeDialog = nullptr;
    }
}

void TB8DataLinkMainForm::ApplyTopOfStack() {
    const bool on = StayOnTop && !TopSuspended;
    // Setting the flag makes Qt hide the window, so nothing is done when it already has the wanted
    // value, and a window that was visible is shown again. A hidden one stays hidden.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == on) return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) show();
}

void TB8DataLinkMainForm::SetStayOnTop(bool on) {
    StayOnTop = on;
    ActionStayOnTop->setChecked(on);
    ApplyTopOfStack();
}

void TB8DataLinkMainForm::SetTextBarVisible(bool on) {
    // Bar and check mark are set together here; SaveSettings relies on the mark telling the user's
    // choice.
    TextBar->setVisible(on);
    ActionTextbar->setChecked(on);
}

void TB8DataLinkMainForm::LoadWorkbookCommand() {
    platform::FileDialogSpec spec;
    spec.Filter = "Data Link Workbooks|*.dlw";
    spec.DefaultExt = "dlw";
    spec.InitialFolder = ProjectFile == kNewWorkbook ? std::string() : ExtractFilePath(ProjectFile);
    spec.Options = platform::fdoPathMustExist | platform::fdoFileMustExist;
    const bool chosen = platform::RunFileDialog(spec, this);
    ReturnToGrid();
    // Picking the file that is already open does not load it again, so changes made since are not
    // thrown away that way.
    if (!chosen || SameTextAscii(spec.FileName, ProjectFile)) return;
    OpenProject(spec.FileName);
}

// A name is asked for and the book is written even when it has no changes, since the point is a
// copy under another name.
void TB8DataLinkMainForm::SaveAsCommand() { QuerySave(true, false, true, true); }

void TB8DataLinkMainForm::ImportExcelCommand() {
    // The import replaces the book: its changes are offered for saving
    // first, as New and Exit offer them.
    if (Book().IsModified() && QuerySave(ProjectFile == kNewWorkbook, true, true, true) == TQMsgResult::Cancel)
        return;
    platform::FileDialogSpec spec;
    spec.Filter = "Excel workbook (*.xlsx)|*.xlsx|Microsoft Excel 97 and later|*.xls|"
                  "OpenDocument spreadsheet (*.ods)|*.ods|Comma-separated values (*.csv)|*.csv";
    spec.InitialFolder = ProjectFile == kNewWorkbook ? std::string() : ExtractFilePath(ProjectFile);
    spec.Options = platform::fdoPathMustExist | platform::fdoFileMustExist;
    const bool chosen = platform::RunFileDialog(spec, this);
    ReturnToGrid();
    if (!chosen) return;
    {
        TBusyCursor busy;
        std::string error, leftOut;
        if (!platform::sheet::ImportWorkbookFile(Book(), spec.FileName, error, &leftOut))
            Message("Error importing " + spec.FileName + " (" + error + ")", TQMsgKind::Error);
        // Read, but not all of it: what the sheet could not hold is said.
        else if (!leftOut.empty())
            Message(leftOut, TQMsgKind::Warning);
    }
    // The book no longer holds the project: a save asks for a name. What was
    // read is still in its file, so the book counts as unchanged until the
    // user edits it (the next import or New asks nothing).
    ProjectFile = kNewWorkbook;
    Book().ClearHistory();
    Book().SetModified(false);
    InvalidateDataLinkCache(citFull, kDataLinkNullRect);
    Refresh();
    UpdateActions();
}

void TB8DataLinkMainForm::ExportExcelCommand() {
    platform::FileDialogSpec spec;
    spec.Save = true;
    spec.Filter = "Excel workbook (*.xlsx)|*.xlsx";
    spec.DefaultExt = "xlsx";
    spec.InitialFolder = ProjectFile == kNewWorkbook ? std::string() : ExtractFilePath(ProjectFile);
    spec.Options = platform::fdoOverwritePrompt | platform::fdoPathMustExist;
    const bool chosen = platform::RunFileDialog(spec, this);
    ReturnToGrid();
    if (!chosen) return;
    const std::string name = ChangeFileExt(spec.FileName, ".xlsx");
    // The question about losses comes before the wait, so that a No costs no calculation time; the
    // busy cursor starts after the wait, during which the window still answers.
    if (!AskSaveLosses(name)) return;
    WaitForCalculation("Exporting when the calculation ends\x85");
    TBusyCursor busy;
    std::string error, leftOut;
    if (!platform::sheet::ExportWorkbookXlsx(Book(), name, error, &leftOut))
        Message("Error exporting " + name + " (" + error + ")", TQMsgKind::Error);
    else {
        if (!leftOut.empty() && leftOut != LossesAsked) Message(leftOut, TQMsgKind::Warning);
        NoteStoppedInFile(name);
        LossesAsked.clear();
    }
}

static TQCItem* SidebarSelection() {
    TB8ControlerGUIBase* gui = TB8ControlerGUIBase::AccessInstance(0);
    return gui ? gui->GetSelection(-1) : nullptr;
}

void TB8DataLinkMainForm::ImportFromUserObjectCommand() {
    // SelectedItem, when set, takes the place of the sidebar's selection. Either way the item may
    // be null, as when there is no sidebar.
    TQCItem* item = SelectedItem ? SelectedItem() : SidebarSelection();
    const TQStringList lines = ImportRowsFromUserObject(item, DialogsOrApp());
    if (lines.empty()) return;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    // The rows travel as plain text on the system clipboard and replace what was there. With
    // neither of the window's own formats beside it, Paste sends them to the text reader, so the
    // values are read as if typed at the selection.
    QApplication::clipboard()->setText(ToQ(text));
    Paste();
}

void TB8DataLinkMainForm::ExportToUserObjectCommand() {
    TB8ControlerDatalink* controller = TB8ControlerDatalink::AccessInstance(0);
    if (!controller) return;
    TQCItem* item = SelectedItem ? SelectedItem() : SidebarSelection();
    // The exporter reads the cells' values, so the calculation is brought to its end first.
    FinishCalculation();
    ExportRowsToUserObject(item, GetActiveLinkCfg(), controller->Cache(), DialogsOrApp());
}

// ---- messages -------------------------------------------------------------------------------

TQDialogService* TB8DataLinkMainForm::DialogsOrApp() const {
    // A service set on the window goes before the application's. With neither, the answer is null,
    // and callers check for it.
    if (Dialogs) return Dialogs;
    TQAppControl* app = TQAppControl::AccessInstance(0);
    return app ? app->DialogService() : nullptr;
}

bool TB8DataLinkMainForm::Confirm(const std::string& text) {
    TQDialogService* d = DialogsOrApp();
    // Nobody to ask counts as No, so a command that deletes or clears does not run unasked.
    if (!d) return false;
    platform::TDialogOwner owner(this);
    SuspendStayOnTop(true);
    const bool yes = d->MessageBox(text, TQMsgKind::Confirmation, TQMsgButtons::YesNo) == TQMsgResult::Yes;
    SuspendStayOnTop(false);
    return yes;
}

void TB8DataLinkMainForm::Message(const std::string& text, TQMsgKind kind) {
    if (TQDialogService* d = DialogsOrApp()) {
        platform::TDialogOwner owner(this);
        SuspendStayOnTop(true);
        d->MessageBox(text, kind, TQMsgButtons::OK);
        SuspendStayOnTop(false);
    } else {
        platform::ReportEventError(text);
    }
}

void TB8DataLinkMainForm::Guarded(const std::function<void()>& handler) {
    // Qt ends the program on an exception out of a slot: the error is shown.
    // Whatever the command asks or tells opens above this window.
    platform::TDialogOwner owner(this);
    // Message opens inside the scope of the owner above, so the error box too belongs to this
    // window. The last branch catches what is not a standard exception, which would otherwise
    // leave the slot.
    try {
        handler();
    } catch (const std::exception& e) {
        Message(e.what(), TQMsgKind::Error);
    } catch (...) {
        Message("Unknown error", TQMsgKind::Error);
    }
}

// ---- editing --------------------------------------------------------------------------------

CellRange TB8DataLinkMainForm::SelectionRange() const {
    const TRect r = LinkBook->Selection();
    // The book reports -1 without a selection. The first cell then stands in, so callers can use
    // the corners as indices without checking.
    if (r.Left < 0) return CellRange{0, 0, 0, 0};
    return CellRange{r.Left, r.Top, r.Right, r.Bottom};
}

void TB8DataLinkMainForm::Copy() {
    // Ctrl+C is a command of the whole window and arrives here also while the text bar or the name
    // box has the keys; then their marked text is meant and not the cells.
    for (QLineEdit* edit : {TextEdit, RefPanel})
        if (edit->hasFocus()) {
            QApplication::clipboard()->setText(edit->selectedText());
            return;
        }
    CopyRange(false);
}

void TB8DataLinkMainForm::CopyRange(bool cut) {
    LinkBook->View()->CommitEdit();
    const CellRange whole = SelectionRange();
    const int s = Book().ActiveSheet();
    // The texts stop at the sheet's used part (a whole column is selected
    // by its header); the book remembers the whole selection.
    CellRange r = whole;
    // With column B selected by its header and row index 9 the last one used, only rows 0 to 9 are
    // written out instead of the whole height of the sheet. The outer maximum keeps at least the
    // first selected row and column, also on an empty sheet, whose last row is -1.
    r.Right = std::max(r.Left, std::min(r.Right, Book().LastColumn(s)));
    r.Bottom = std::max(r.Top, std::min(r.Bottom, Book().LastRow(s)));
    std::ostringstream ours, text;
    // The first line gives the block's size: for B2:C4 that is 2 and 3. Positions after it count
    // from the block's corner, so it can be pasted anywhere.
    ours << (r.Right - r.Left + 1) << '\t' << (r.Bottom - r.Top + 1) << '\n';
    for (int32_t row = r.Top; row <= r.Bottom; ++row) {
        for (int32_t col = r.Left; col <= r.Right; ++col) {
            if (col > r.Left) text << '\t';
            text << Book().GetCellText(s, col, row);
            const CellStyle st = Book().GetCellStyle(s, col, row);
            // Nine fields a cell, in the order ReadOwnCells expects; both must change together.
            // Bold, italic and underline are written as three digits without a gap, so 101 is bold
            // and underlined. Input and font name are free text and therefore escaped.
            ours << (col - r.Left) << '\t' << (row - r.Top) << '\t' << Escape(Book().GetCellInput(s, col, row)) << '\t'
                 << Escape(st.FontName) << '\t' << st.FontSize << '\t' << st.Bold << st.Italic << st.Underline << '\t'
                 << int(st.Align) << '\t' << st.Fill << '\t' << int(st.Edges[0]) << ' ' << int(st.Edges[1]) << ' '
                 << int(st.Edges[2]) << ' ' << int(st.Edges[3]) << '\n';
        }
        text << '\n';
    }
    // The book remembers the cells too: pasted here, their references move
    // and a cut moves them. The mark tells this copy from any later one.
    Book().CopyCells(s, whole, cut);
    static uint64_t copies = 0;
    // The process number keeps copies of two running programs apart, and the counter keeps apart
    // those of one program. Paste compares the whole mark, so an older copy that comes back to the
    // clipboard is not taken for the cells the book remembers now.
    CopyMark = std::to_string(QCoreApplication::applicationPid()) + ":" + std::to_string(++copies);
    auto* mime = new QMimeData;
    mime->setData(kClipboardFormat, QByteArray::fromStdString(ours.str()));
    mime->setData(kBookCopyFormat, QByteArray::fromStdString(CopyMark));
    mime->setText(ToQ(text.str()));
    QApplication::clipboard()->setMimeData(mime);
    LastCopied = TRect{whole.Left, whole.Top, whole.Right, whole.Bottom};
}

void TB8DataLinkMainForm::Cut() {
    // The cells leave their place when they are pasted, as in a spreadsheet.
    CopyRange(true);
}

void TB8DataLinkMainForm::Paste() {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime) return;
    LinkBook->View()->CommitEdit();
    int from = 0;
    CellRange source;
    bool cut = false;
    // Three ways down, from richest to plainest. If the clipboard still carries this window's
    // latest mark and the book still remembers the cells, the book pastes them itself. Otherwise
    // the window's cell format is read if present, and failing that the plain text.
    if (!CopyMark.empty() && mime->hasFormat(kBookCopyFormat) &&
        mime->data(kBookCopyFormat).toStdString() == CopyMark && Book().CopiedCells(from, source, cut)) {
        PasteBookCells(from, source, cut);
        return;
    }
    std::string ours;
    if (mime->hasFormat(kClipboardFormat)) ours = mime->data(kClipboardFormat).toStdString();
    PasteCells(ours, FromQ(mime->text()));
}

void TB8DataLinkMainForm::PasteBookCells(int from, const CellRange& source, bool cut) {
    // Taken before the paste, because the area to fill is worked out from the selection as it was.
    const CellRange at = SelectionRange();
    const int s = Book().ActiveSheet();
    std::string reason;
    bool pasted = false;
    // Guard keeps the focus and tab handlers from writing to the book during the paste. Flag and
    // lock are both released on an exception, which then goes on to Guarded and is shown there.
    Guard = true;
    // The cache hears of the pasted block once, below.
    LinkBook->Listener.Lock();
    try {
        pasted = Book().PasteCells(s, at, &reason);
    } catch (...) {
        LinkBook->Listener.Unlock();
        Guard = false;
        throw;
    }
    LinkBook->Listener.Unlock();
    Guard = false;
    if (!pasted) {
        Message(reason, TQMsgKind::Warning);
        return;
    }
    // A selection that is a multiple of the block is filled; else the block
    // lands at its top-left cell.
    const int32_t w = source.Right - source.Left + 1, h = source.Bottom - source.Top + 1;
    const int32_t aw = at.Right - at.Left + 1, ah = at.Bottom - at.Top + 1;
    const bool fill = aw % w == 0 && ah % h == 0;
    LastPasted = TRect{at.Left, at.Top, at.Left + (fill ? aw : w) - 1, at.Top + (fill ? ah : h) - 1};
    InvalidateDataLinkCache(citCellsChanged, LastPasted);
    if (cut) {
        // The rectangle carries no sheet, so the emptied source is reported only when it lies on
        // the sheet pasted into.
        if (from == s) InvalidateDataLinkCache(citCellsChanged, TRect{source.Left, source.Top, source.Right, source.Bottom});
        // A cut is pasted once.
        CopyMark.clear();
        QApplication::clipboard()->clear();
    }
    LinkBook->Select(LastPasted);
    SelectionChanged();
}

namespace {

// One cell of a paste, checked before anything is written.
struct TPasteCell {
    int32_t Col = 0, Row = 0; // from the paste's top-left corner
    std::string Input;
    // Set for cells of the program's own format. PasteCells writes those with their style and raw
    // input, and enters the others as typed text, leaving the style of the target cell.
    bool Styled = false;
    CellStyle Style;
};

// The whole text must be one number within the range. "12x" stops before the end, and an empty
// text, a leading plus or a blank is no number to from_chars. `value` may have been written even
// when the answer is false, so it counts only with true.
bool ReadInt(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end && value >= low && value <= high;
}

bool ReadInt32(const std::string& text, int32_t low, int32_t high, int32_t& value) {
    int64_t v = 0;
    if (!ReadInt(text, low, high, v)) return false;
    // The bounds are themselves 32-bit, so a value that passed them fits.
    value = static_cast<int32_t>(v);
    return true;
}

// The program's own cell format: "width\theight", then one line a cell:
// column, row, input, font, size, "BIU" flags, alignment, fill, edges. Any
// local program can put it on the clipboard, so every field is checked; a
// format that does not read gives an error text and no cells.
std::string ReadOwnCells(const std::string& ours, int32_t& width, int32_t& height, std::vector<TPasteCell>& cells,
                         std::size_t& linesRead) {
    const std::string damaged = "The clipboard holds damaged cells: nothing was pasted.";
    const std::string tooMany =
        "The clipboard holds more than " + std::to_string(kMaxCellsRead) + " cells: nothing was pasted.";
    // Lines are counted before any is taken apart, and read one at a time.
    std::string_view rest(ours);
    // With the final line end gone, the line ends left equal the number of cells: header, cell,
    // cell has two. An empty text has not even a header and is damaged.
    if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
    if (rest.empty()) return damaged;
    const std::size_t cellLines = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n'));
    if (cellLines > kMaxCellsRead) return tooMany;
    const auto nextLine = [&rest, &linesRead] {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        ++linesRead;
        return line;
    };
    std::vector<std::string> head;
    // SplitAtMost refuses more than two fields and the size check refuses fewer. Width and height
    // must lie between 1 and the sheet's size, which bounds the positions checked against them
    // below.
    if (!SplitAtMost(nextLine(), '\t', 2, head) || head.size() != 2 || !ReadInt32(head[0], 1, kSheetColumns, width) ||
        !ReadInt32(head[1], 1, kSheetRows, height))
        return damaged;
    std::vector<std::string> f, edges;
    for (std::size_t k = 0; k < cellLines; ++k) {
        // The line count was fixed in advance, so the loop takes exactly the lines there are.
        // Returning in the middle leaves some cells in the list; the caller writes nothing when it
        // gets an error text.
        if (!SplitAtMost(nextLine(), '\t', 9, f) || f.size() != 9) return damaged;
        TPasteCell cell;
        int32_t align = 0;
        // Positions must lie inside the block that the header announces. The alignment is limited
        // to the six values that FormatCells offers, so the cast below gives a known one. A fill
        // is -1 for none or a 24-bit colour.
        if (!ReadInt32(f[0], 0, width - 1, cell.Col) || !ReadInt32(f[1], 0, height - 1, cell.Row) ||
            !ReadInt32(f[6], 0, 5, align) || !ReadInt32(f[7], -1, 0xFFFFFF, cell.Style.Fill) || f[5].size() != 3)
            return damaged;
        cell.Input = Unescape(f[2]);
        cell.Style.FontName = Unescape(f[3]);
        double size = 0;
        const char* sizeEnd = f[4].data() + f[4].size();
        const auto read = std::from_chars(f[4].data(), sizeEnd, size);
        // from_chars also reads "nan" and "inf" as numbers. NaN would slip through both
        // comparisons, since each is false for it, so finiteness is asked first. The upper bound
        // is the same 409 as in the format dialog.
        if (read.ec != std::errc() || read.ptr != sizeEnd || !std::isfinite(size) || size <= 0 || size > 409)
            return damaged;
        cell.Style.FontSize = size;
        cell.Style.Bold = f[5][0] == '1';
        cell.Style.Italic = f[5][1] == '1';
        cell.Style.Underline = f[5][2] == '1';
        cell.Style.Align = static_cast<HAlign>(align);
        if (!SplitAtMost(f[8], ' ', 4, edges) || edges.size() != 4) return damaged;
        for (int e = 0; e < 4; ++e) {
            int32_t v = 0;
            // Each edge is stored in one byte; a larger number would lose its upper bits in the
            // cast and turn into another style.
            if (!ReadInt32(edges[static_cast<std::size_t>(e)], 0, 255, v)) return damaged;
            cell.Style.Edges[e] = static_cast<uint8_t>(v);
        }
        cell.Styled = true;
        cells.push_back(std::move(cell));
    }
    return std::string();
}

// Tab-separated text from anywhere: bounded like a file the importer reads.
std::string ReadTextCells(const std::string& text, int32_t& width, int32_t& height, std::vector<TPasteCell>& cells,
                          std::size_t& linesRead) {
    // Line ends of either kind become a single line feed, and one at the end is dropped, or the
    // text of a copied row would bring an empty second row with it.
    std::string body = text;
    body.erase(std::remove(body.begin(), body.end(), '\r'), body.end());
    if (!body.empty() && body.back() == '\n') body.pop_back();
    const std::size_t rowCount = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) + 1;
    // Each row has one cell more than it has tabs, so tabs plus rows is the number of cells.
    // "a<tab>b", then "c" on the next line, has one tab and two rows: three cells. The limits are
    // checked on these counts, before a cell is made.
    const std::size_t count = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\t')) + rowCount;
    if (count > kMaxCellsRead)
        return "The clipboard holds more than " + std::to_string(kMaxCellsRead) + " cells: nothing was pasted.";
    if (rowCount > static_cast<std::size_t>(kSheetRows)) return "The pasted cells do not fit on the sheet.";
    height = static_cast<int32_t>(rowCount);
    width = 0;
    std::string_view rest(body);
    std::vector<std::string> fields;
    for (int32_t r = 0; r < height; ++r) {
        const std::size_t end = rest.find('\n');
        const std::string_view row = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        ++linesRead;
        if (!SplitAtMost(row, '\t', static_cast<std::size_t>(kSheetColumns), fields))
            return "The pasted cells do not fit on the sheet.";
        // The width is that of the longest row. Shorter rows simply bring fewer cells, and the
        // places they lack keep what the sheet has there. An empty field, on the other hand, is a
        // cell and is entered as empty.
        width = std::max(width, static_cast<int32_t>(fields.size()));
        for (std::size_t c = 0; c < fields.size(); ++c)
            cells.push_back(TPasteCell{static_cast<int32_t>(c), r, std::move(fields[c]), false, {}});
    }
    return std::string();
}

} // namespace

void TB8DataLinkMainForm::PasteCells(const std::string& ours, const std::string& text) {
    // Pastes parsed cells at the selection's top-left corner; the clipboard alone decides the size
    // of the block. All checks come first, so a refused paste has changed nothing: the format,
    // then the room on the sheet, then array formulas that the block would cut.
    if (ours.empty() && text.empty()) return;
    const CellRange at = SelectionRange();
    const int s = Book().ActiveSheet();
    int32_t width = 0, height = 0;
    std::vector<TPasteCell> cells;
    PasteLinesRead = 0;
    std::string error = !ours.empty() ? ReadOwnCells(ours, width, height, cells, PasteLinesRead)
                                      : ReadTextCells(text, width, height, cells, PasteLinesRead);
    // The block must lie on the sheet (64-bit sums: no overflow on the way).
    if (error.empty() && (int64_t(at.Left) + width > kSheetColumns || int64_t(at.Top) + height > kSheetRows))
        error = "The pasted cells do not fit on the sheet.";
    if (!error.empty()) {
        Message(error, TQMsgKind::Error);
        return;
    }
    if (width > 0 && height > 0)
        if (const std::string why = Book().ArrayRefusal(s, CellRange{at.Left, at.Top, at.Left + width - 1, at.Top + height - 1});
            !why.empty()) {
            Message(why, TQMsgKind::Information);
            return;
        }
    Guard = true;
    // The cache hears of the pasted block once, below.
    LinkBook->Listener.Lock();
    try {
        // The update lives inside the try block, so it is closed before the listener is unlocked,
        // on the normal path as well as on an exception. What the book reports at its end still
        // falls under the lock.
        TBookUpdate update(Book());
        for (const TPasteCell& cell : cells) {
            // The book's own cells keep their inputs; plain text from another
            // program is read as if typed ("1,234.50", "25%", "16/12/2026").
            if (cell.Styled) {
                Book().SetCellStyle(s, at.Left + cell.Col, at.Top + cell.Row, cell.Style);
                Book().SetCellText(s, at.Left + cell.Col, at.Top + cell.Row, cell.Input);
            } else {
                Book().EnterCellText(s, at.Left + cell.Col, at.Top + cell.Row, cell.Input);
            }
        }
    } catch (...) {
        LinkBook->Listener.Unlock();
        Guard = false;
        throw;
    }
    LinkBook->Listener.Unlock();
    Guard = false;
    // The cells written, whatever the last copy here was: a paste of text
    // from elsewhere may be larger than it.
    if (width > 0 && height > 0) {
        // From C3, a block of 2 by 2 gives the corners 2, 2 and 3, 3: both ends are included. The
        // cache gets the whole rectangle in one call in place of one for each cell.
        LastPasted = TRect{at.Left, at.Top, at.Left + width - 1, at.Top + height - 1};
        InvalidateDataLinkCache(citCellsChanged, LastPasted);
    }
    SelectionChanged();
}

void TB8DataLinkMainForm::SelectAll() {
    const int s = Book().ActiveSheet();
    // Selects from the first cell to the last used row and column, not the whole sheet. On an
    // empty sheet the maxima turn -1 into 0 and the first cell is selected.
    LinkBook->Select(TRect{0, 0, std::max(0, Book().LastColumn(s)), std::max(0, Book().LastRow(s))});
}

void TB8DataLinkMainForm::InsertRows() {
    const CellRange r = SelectionRange();
    std::string reason;
    // As many rows as are selected go in above the selection: with rows 3 to 5 selected, Top is 2
    // and three rows are inserted there. The book may refuse and then gives the reason.
    if (!Book().InsertRows(Book().ActiveSheet(), r.Top, r.Bottom - r.Top + 1, &reason))
        Message(reason, TQMsgKind::Warning);
}

void TB8DataLinkMainForm::InsertColumns() {
    const CellRange r = SelectionRange();
    std::string reason;
    if (!Book().InsertColumns(Book().ActiveSheet(), r.Left, r.Right - r.Left + 1, &reason))
        Message(reason, TQMsgKind::Warning);
}

void TB8DataLinkMainForm::InsertSheet() {
    Book().AddSheet();
    UpdateActions();
}

void TB8DataLinkMainForm::DeleteRows() {
    if (!Confirm("Are you sure you want to delete the selected row(s)?")) return;
    const CellRange r = SelectionRange();
    // The deletion takes whole rows, so array formulas are looked for across all columns and not
    // just in the selected ones. DeleteColumns does the same over all rows.
    if (RefusedForArray(CellRange{0, r.Top, platform::sheet::kSheetColumns - 1, r.Bottom})) return;
    Book().DeleteRows(Book().ActiveSheet(), r.Top, r.Bottom - r.Top + 1);
}

void TB8DataLinkMainForm::DeleteColumns() {
    if (!Confirm("Are you sure you want to delete the selected column(s)?")) return;
    const CellRange r = SelectionRange();
    if (RefusedForArray(CellRange{r.Left, 0, r.Right, platform::sheet::kSheetRows - 1})) return;
    Book().DeleteColumns(Book().ActiveSheet(), r.Left, r.Right - r.Left + 1);
}

void TB8DataLinkMainForm::DeleteSheet() {
    // The only sheet stays, whoever asks.
    if (Book().SheetCount() <= 1) return;
    if (!Confirm("Are you sure you want to delete the current workbook sheet?")) return;
    // The count was checked before the question, so the user is not asked about a sheet that has
    // to stay.
    Book().DeleteSheet(Book().ActiveSheet());
    UpdateActions();
    RenewCaption();
}

// Answers true when the range would cut an array formula, after telling the user why; the caller
// then simply returns. An empty reason means that the range is free.
bool TB8DataLinkMainForm::RefusedForArray(const CellRange& range) {
    const std::string why = Book().ArrayRefusal(Book().ActiveSheet(), range);
    if (why.empty()) return false;
    Message(why, TQMsgKind::Information);
    return true;
}

void TB8DataLinkMainForm::ClearSheet() {
    if (!Confirm("Are you sure you want to clear the current workbook sheet?")) return;
    const int s = Book().ActiveSheet();
    // A sheet without used rows has nothing to clear, and its last row of -1 would make a range
    // that ends before it starts.
    if (Book().LastRow(s) < 0) return;
    Book().ClearCells(s, CellRange{0, 0, std::max(0, Book().LastColumn(s)), Book().LastRow(s)});
}

void TB8DataLinkMainForm::ClearRows() {
    if (!Confirm("Are you sure you want to clear the selected row(s)?")) return;
    const CellRange r = SelectionRange();
    const int s = Book().ActiveSheet();
    if (RefusedForArray(CellRange{0, r.Top, platform::sheet::kSheetColumns - 1, r.Bottom})) return;
    // The check above covers the full rows; the clearing itself can stop at the last used column,
    // beyond which there is nothing.
    Book().ClearCells(s, CellRange{0, r.Top, std::max(0, Book().LastColumn(s)), r.Bottom});
}

void TB8DataLinkMainForm::ClearColumns() {
    if (!Confirm("Are you sure you want to clear the selected columns(s)?")) return;
    const CellRange r = SelectionRange();
    const int s = Book().ActiveSheet();
    if (RefusedForArray(CellRange{r.Left, 0, r.Right, platform::sheet::kSheetRows - 1})) return;
    Book().ClearCells(s, CellRange{r.Left, 0, r.Right, std::max(0, Book().LastRow(s))});
}

void TB8DataLinkMainForm::MergeCells() {
    Book().Merge(Book().ActiveSheet(), SelectionRange());
}

void TB8DataLinkMainForm::SplitCells() { Book().Split(Book().ActiveSheet(), SelectionRange()); }

// Applies one change to the style of every selected cell. The function gets each style to alter,
// so a field it does not set keeps its value cell by cell: making a mixed selection bold leaves
// its fonts and fills as they differ. The update closes before the repaint is asked for.
void TB8DataLinkMainForm::ForSelection(const std::function<void(CellStyle&)>& change) {
    {
        TBookUpdate update(Book());
        Book().ModifyStyle(Book().ActiveSheet(), SelectionRange(), change);
    }
    LinkBook->View()->viewport()->update();
}

void TB8DataLinkMainForm::SetAlignment(HAlign align) {
    ForSelection([align](CellStyle& s) { s.Align = align; });
}

// `which` is 0 for bold, 1 for italic and any other value for underline, as the three tool bar
// actions pass it.
void TB8DataLinkMainForm::SetFontStyle(int which, bool on) {
    ForSelection([which, on](CellStyle& s) {
        (which == 0 ? s.Bold : which == 1 ? s.Italic : s.Underline) = on;
    });
}

void TB8DataLinkMainForm::SetFontName(const std::string& name) {
    ForSelection([name](CellStyle& s) { s.FontName = name; });
}

bool TB8DataLinkMainForm::ApplySizeText(const std::string& text) {
    bool ok = false;
    // Blanks are taken off first, since an entry of the size list may carry one. Text that is not
    // a whole number, and zero, change nothing and answer false.
    const int size = ToQ(TrimBlanks(text)).toInt(&ok);
    if (!ok || size <= 0) return false;
    ForSelection([size](CellStyle& s) { s.FontSize = size; });
    return true;
}

// Writes a row of kBorderPresets to the selection. Outer edges go only to the cells along that
// side, inner ones to the cells behind them; all calls share one update.
void TB8DataLinkMainForm::ApplyBorderPreset(int preset) {
    if (preset < 0 || preset > 11) return;
    const uint8_t* e = kBorderPresets[preset];
    const CellRange r = SelectionRange();
    const int s = Book().ActiveSheet();
    TBookUpdate update(Book());
    // Default (0) is written by the first preset only; elsewhere it keeps.
    auto set = [&](uint8_t style, const CellRange& cells, int edge) {
        if (style == kKeep || (style == 0 && preset != 0)) return;
        Book().ModifyStyle(s, cells, [style, edge](CellStyle& st) { st.Edges[edge] = style; });
    };
    // The first preset removes borders, so it resets all four edges of every selected cell, also
    // right and bottom edges inside the selection, which the calls below do not reach.
    if (preset == 0)
        Book().ModifyStyle(s, r, [](CellStyle& st) { std::fill(std::begin(st.Edges), std::end(st.Edges), 0); });
    set(e[0], CellRange{r.Left, r.Top, r.Left, r.Bottom}, platform::sheet::edLeft);
    set(e[1], CellRange{r.Left, r.Top, r.Right, r.Top}, platform::sheet::edTop);
    set(e[2], CellRange{r.Right, r.Top, r.Right, r.Bottom}, platform::sheet::edRight);
    set(e[3], CellRange{r.Left, r.Bottom, r.Right, r.Bottom}, platform::sheet::edBottom);
    // An inner line is stored once, as the left edge of the cell to its right or the top edge of
    // the cell below it. For A1:C3 these are the left edges of columns 1 and 2 and the top edges
    // of rows 1 and 2. A selection one column wide has no inner upright line, and one a single row
    // high no level one.
    if (r.Right > r.Left) set(e[4], CellRange{r.Left + 1, r.Top, r.Right, r.Bottom}, platform::sheet::edLeft);
    if (r.Bottom > r.Top) set(e[4], CellRange{r.Left, r.Top + 1, r.Right, r.Bottom}, platform::sheet::edTop);
}

void TB8DataLinkMainForm::ShowSettings() {
    TBNDataLinkSheetCfg* cfg = GetActiveLinkCfg();
    TB8ControlerDatalink* controller = TB8ControlerDatalink::AccessInstance(0);
    // The settings belong partly to the sheet, partly to the book and partly to the controller, so
    // without a sheet or a controller there is nothing to show.
    if (!cfg || !controller) return;
    TB8DataLinkCfgSettingsForm form(this);
    TBNDataLinkSettingsValues values;
    // The dialog works on a copy of the values. They are stored back only on OK, so Cancel needs
    // no undoing. RunSettings, when set, takes the place of the modal dialog.
    LoadDataLinkSettings(*cfg, LinkBook->Options, *controller, values);
    form.LoadFrom(values);
    SuspendStayOnTop(true);
    const bool ok = RunSettings ? RunSettings(form) : ExecSettings(form);
    SuspendStayOnTop(false);
    if (!ok) return;
    form.StoreTo(values);
    StoreDataLinkSettings(values, *cfg, LinkBook->Options, *controller);
    Refresh();
}

void TB8DataLinkMainForm::FormatCells() {
    // The cell-format dialog: font, size, styles, alignment and fill of the
    // selection, starting from its top-left cell.
    const CellRange r = SelectionRange();
    const CellStyle st = Book().GetCellStyle(Book().ActiveSheet(), r.Left, r.Top);
    QDialog dialog(this);
    dialog.setWindowTitle("Format Cells");
    auto* form = new QFormLayout(&dialog);
    auto* font = new QFontComboBox(&dialog);
    font->setCurrentFont(QFont(ToQ(st.FontName)));
    auto* size = new QSpinBox(&dialog);
    size->setRange(1, 409);
    size->setValue(static_cast<int>(st.FontSize));
    auto* bold = new QCheckBox("Bold", &dialog);
    bold->setChecked(st.Bold);
    auto* italic = new QCheckBox("Italic", &dialog);
    italic->setChecked(st.Italic);
    auto* underline = new QCheckBox("Underline", &dialog);
    underline->setChecked(st.Underline);
    auto* align = new QComboBox(&dialog);
    // The order of the entries must be that of HAlign: the index is set from the enum here and
    // cast back to it on OK.
    align->addItems({"General", "Left", "Center", "Right", "Fill", "Justify"});
    align->setCurrentIndex(int(st.Align));
    // Six hexadecimal digits with leading zeros: 255 is shown as #0000FF. A negative fill means
    // none and leaves the field empty.
    auto* fill = new QLineEdit(st.Fill < 0 ? QString() : QString("#%1").arg(st.Fill, 6, 16, QChar('0')).toUpper(),
                               &dialog);
    fill->setPlaceholderText("none, or #RRGGBB");
    form->addRow("Font", font);
    form->addRow("Size", size);
    form->addRow(bold);
    form->addRow(italic);
    form->addRow(underline);
    form->addRow("Alignment", align);
    form->addRow("Fill", fill);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    platform::KeepDialogOnTop(&dialog);
    SuspendStayOnTop(true);
    const int result = dialog.exec();
    SuspendStayOnTop(false);
    if (result != QDialog::Accepted) return;
    const std::string name = FromQ(font->currentFont().family());
    const double points = size->value();
    const bool b = bold->isChecked(), i = italic->isChecked(), u = underline->isChecked();
    const HAlign a = static_cast<HAlign>(align->currentIndex());
    QString f = fill->text().trimmed();
    if (f.startsWith('#')) f = f.mid(1);
    bool ok = false;
    // An empty field removes the fill with -1. Text that is not hexadecimal leaves ok false, and
    // the fill of the cells is then kept while the rest is applied. Longer numbers are cut to
    // their lower 24 bits.
    const int32_t colour = f.isEmpty() ? -1 : static_cast<int32_t>(f.toUInt(&ok, 16) & 0xFFFFFF);
    const bool takeFill = f.isEmpty() || ok;
    // Every field is written to every selected cell, so after OK the whole selection shares what
    // the dialog showed, also where the cells differed before.
    ForSelection([&](CellStyle& s) {
        s.FontName = name;
        s.FontSize = points;
        s.Bold = b;
        s.Italic = i;
        s.Underline = u;
        s.Align = a;
        if (takeFill) s.Fill = colour;
    });
}

void TB8DataLinkMainForm::keyPressEvent(QKeyEvent* event) {
    // Esc that no part of the window took stops a calculation under way:
    // the grid passes it on, a cell's editor and the text bar keep it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && Book().CalculationBusy()) {
        Guarded([this] { StopCalculationCommand(); });
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool TB8DataLinkMainForm::eventFilter(QObject* watched, QEvent* event) {
    // The name box selects its text through a queued call: the mouse press that brings the focus
    // is still being handled, and its own placing of the cursor would undo a selection made at
    // once.
    if (watched == RefPanel) {
        // Escape leaves the name box as it was; the keys go back to the grid.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            RefPanel->setText(LinkBook->View()->SelectionAddress());
            LinkBook->View()->setFocus();
            return true;
        }
        // Clicked into, the whole address is selected to be typed over.
        if (event->type() == QEvent::FocusIn)
            QMetaObject::invokeMethod(RefPanel, &QLineEdit::selectAll, Qt::QueuedConnection);
        if (event->type() == QEvent::FocusOut) RefPanel->deselect();
        return QMainWindow::eventFilter(watched, event);
    }
    if (watched != TextEdit) return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    // Remembers what Escape goes back to. RenewTextBar moves this along when the bar is renewed
    // while it has the focus.
    case QEvent::FocusIn: EditTextAtFocus = FromQ(TextEdit->text()); break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // setText sends no textEdited, so the cell, already changed by the typing, gets the
            // old text back only when the bar loses the focus.
            TextEdit->setText(ToQ(EditTextAtFocus));
            TextEdit->selectAll();
            return true;
        }
        // Ctrl+Shift+Enter: the bar's formula over the selection as one array
        // formula; the braces the bar shows around one are not part of it.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ControlModifier) && (key->modifiers() & Qt::ShiftModifier)) {
            std::string text = FromQ(TextEdit->text());
            // "{=SUM(A1:A3)}" becomes "=SUM(A1:A3)". TextBarText puts such braces round the
            // formula for display, so a formula entered again unchanged has them.
            if (text.size() >= 2 && text.front() == '{' && text.back() == '}') text = text.substr(1, text.size() - 2);
            // Moving the focus sends FocusOut, which would enter the text as an ordinary formula
            // in one cell before the array is made. Guard holds that back for just this step.
            Guard = true;
            LinkBook->View()->setFocus();
            Guard = false;
            Guarded([&] {
                LinkBook->View()->EnterArrayFormula(text);
                LinkBook->View()->viewport()->update();
                SelectionChanged();
            });
            return true;
        }
        break;
    }
    case QEvent::FocusOut:
        // Leaving the bar enters its text into the selection's top-left cell. Two cases end
        // earlier: an unchanged cell of an array formula, silently, and a changed cell that the
        // book refuses, with a message and the bar set back.
        if (!Guard) {
            Guarded([this] {
                const CellRange r = SelectionRange();
                const std::string text = FromQ(TextEdit->text());
                // A cell of an array formula: left as it was, nothing to
                // enter; changed, it is refused (a part of an array).
                const CellRange cell{r.Left, r.Top, r.Left, r.Top};
                const std::string why = Book().ArrayRefusal(Book().ActiveSheet(), cell);
                if (CellRange a; Book().ArrayAt(Book().ActiveSheet(), r.Left, r.Top, a) && text == TextBarText(r)) return;
                if (!why.empty()) {
                    Message(why, TQMsgKind::Information);
                    RenewTextBar();
                    return;
                }
                // Left, the bar's text is read as the grid's editor reads
                // an entry: a date, an amount or a time becomes a number.
                Book().EnterCellText(Book().ActiveSheet(), r.Left, r.Top, text);
                LinkBook->View()->viewport()->update();
                SelectionChanged();
            });
        }
        break;
    default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- state ----------------------------------------------------------------------------------

void TB8DataLinkMainForm::UpdateActions() {
    // A cell edited in place has its editor inside the view.
    QWidget* focus = QApplication::focusWidget();
    // While a cell is edited in place, undo and the commands for alignment, font style and merging
    // are off; this has to be asked anew whenever the selection or the book changes, which is why
    // SelectionChanged and WorkbookChanged both end here.
    const bool editing = focus && LinkBook->View()->viewport()->isAncestorOf(focus);
    actUndo->setEnabled(Book().CanUndo() && !editing);
    actRedo->setEnabled(Book().CanRedo());
    ActionDeleteSheet->setEnabled(Book().SheetCount() > 1);
    for (QAction* a : {actCellLeftAlign, actCellCenterAlign, actCellRightAlign, actBold, actItalic, actUnderline,
                       actMergeCells, actSplitCells})
        a->setEnabled(!editing);
    actFormatCells->setEnabled(true);
}

// Shows the style of the selection's top-left cell on the tool bar, whatever the other cells have,
// and then renews text bar and action states.
void TB8DataLinkMainForm::SelectionChanged() {
    const CellRange r = SelectionRange();
    const int s = Book().ActiveSheet();
    const CellStyle st = Book().GetCellStyle(s, r.Left, r.Top);
    const bool saved = Guard;
    Guard = true;
    const HAlign a = st.Align;
    // General, Fill and Justify have no button of their own and are shown as left.
    actCellLeftAlign->setChecked(a == HAlign::Left || a == HAlign::General || a == HAlign::Fill ||
                                 a == HAlign::Justify);
    actCellCenterAlign->setChecked(a == HAlign::Center);
    actCellRightAlign->setChecked(a == HAlign::Right);
    actBold->setChecked(st.Bold);
    actItalic->setChecked(st.Italic);
    actUnderline->setChecked(st.Underline);
    FontBox->setCurrentFont(QFont(ToQ(st.FontName)));
    SizeBox->setCurrentText(QString::number(st.FontSize));
    Guard = saved;
    RenewTextBar();
    UpdateActions();
}

// The form in which the bar shows a cell. FocusOut compares the bar's text with this result to see
// whether an array formula was touched, so both must come from here.
std::string TB8DataLinkMainForm::TextBarText(const CellRange& r) {
    platform::sheet::Workbook& book = Book();
    const std::string text = book.GetCellEditText(book.ActiveSheet(), r.Left, r.Top);
    // A cell of an array formula shows it in braces, as a spreadsheet does.
    CellRange a;
    return book.ArrayAt(book.ActiveSheet(), r.Left, r.Top, a) ? "{" + text + "}" : text;
}

void TB8DataLinkMainForm::RenewTextBar() {
    // Leaving the bar writes its text into the selection's top-left cell, so
    // the bar always shows what that cell holds, also while it has the focus.
    const CellRange r = SelectionRange();
    const QString text = ToQ(TextBarText(r));
    const bool saved = Guard;
    Guard = true;
    // Set only when it differs, because setText moves the cursor to the end, which would disturb
    // someone who is typing in the bar.
    if (TextEdit->text() != text) TextEdit->setText(text);
    if (TextEdit->hasFocus()) EditTextAtFocus = FromQ(text);
    // Not while the user types an address into it.
    if (!RefPanel->hasFocus()) RefPanel->setText(LinkBook->View()->SelectionAddress());
    Guard = saved;
}

void TB8DataLinkMainForm::GoToNameBoxAddress() {
    const QString typed = RefPanel->text();
    // GoTo answers false for text it cannot follow. The box then gets the address of the present
    // selection back, and the message quotes what was typed, which was kept for that purpose.
    if (!LinkBook->View()->GoTo(typed)) {
        RefPanel->setText(LinkBook->View()->SelectionAddress());
        Message("\"" + FromQ(typed.trimmed()) + "\" is not a cell or range of this workbook.", TQMsgKind::Warning);
    }
    // The focus moves first: RenewTextBar leaves the name box alone as long as it has the focus
    // and would not write the new address into it.
    LinkBook->View()->setFocus();
    RenewTextBar();
}

void TB8DataLinkMainForm::FillNameList() {
    QMenu* menu = NameList->menu();
    menu->clear();
    const int active = Book().ActiveSheet();
    std::vector<std::string> names;
    for (const auto& n : Book().Names()) {
        int sheet = -1;
        platform::sheet::CellRange range;
        // Only those that stand for cells from here, the sheet's own once.
        if (n.Hidden || (n.Sheet >= 0 && n.Sheet != active) || !Book().NameRange(active, n.Name, sheet, range)) continue;
        if (std::find(names.begin(), names.end(), n.Name) == names.end()) names.push_back(n.Name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return ToQ(a).compare(ToQ(b), Qt::CaseInsensitive) < 0;
    });
    for (const std::string& name : names) {
        QAction* a = menu->addAction(ToQ(name));
        // The name is captured by value, since the list it comes from is gone when the entry is
        // clicked. Choosing it then works like typing it and pressing Enter.
        connect(a, &QAction::triggered, this, [this, name] {
            Guarded([this, name] {
                RefPanel->setText(ToQ(name));
                GoToNameBoxAddress();
            });
        });
    }
    if (names.empty()) menu->addAction("(no names)")->setEnabled(false);
}

void TB8DataLinkMainForm::RenameSheetCommand(int sheet) {
    // The index may come from a tab or a menu, so it is checked against the sheets there are now.
    if (sheet < 0 || sheet >= Book().SheetCount()) return;
    LinkBook->View()->CommitEdit();
    std::string name = Book().SheetName(sheet);
    // Asks until the book accepts the name or the user cancels. A refused name stays in the
    // variable and is offered again after the reason is shown, so it can be corrected instead of
    // typed anew.
    for (;;) {
        bool ok = false;
        if (AskSheetName) {
            ok = AskSheetName(name);
        } else {
            // Above this window, as its other dialogs.
            SuspendStayOnTop(true);
            ok = platform::RunInputQuery("Rename Sheet", "Sheet name:", name, this);
            SuspendStayOnTop(false);
        }
        if (!ok) break;
        std::string reason;
        if (Book().RenameSheet(sheet, name, &reason)) break;
        Message(reason, TQMsgKind::Warning);
    }
    ReturnToGrid();
}

void TB8DataLinkMainForm::ReturnToGrid() {
    // Whichever window the desktop activates after a dialog, the keys the
    // user types next belong to the cells.
    if (!isVisible()) return;
    raise();
    activateWindow();
    LinkBook->View()->setFocus(Qt::OtherFocusReason);
}

// Answers each change in the book with as little renewing as it needs. New or switched sheets and
// a replaced book touch title, tabs and text bar; changed cells touch the bar only if its own cell
// is among them; a format change touches none of these. The stopped strip and the action states
// are renewed after every kind.
void TB8DataLinkMainForm::WorkbookChanged(const WorkbookChange& change) {
    switch (change.What) {
    case WorkbookChange::SheetSwitched:
    case WorkbookChange::SheetsChanged:
    case WorkbookChange::BookReplaced:
        RenewCaption();
        RenewSheetTabs();
        RenewTextBar();
        break;
    case WorkbookChange::CellsChanged:
        // BarWriting is set while the bar's own typing causes the change; renewing the bar then
        // would replace the text under the user's cursor.
        if (!BarWriting && change.Sheet == Book().ActiveSheet()) {
            const CellRange r = SelectionRange();
            if (change.Range.Contains(r.Left, r.Top)) RenewTextBar();
        }
        break;
    case WorkbookChange::FormatChanged: break;
    default:
        // Rows or columns moved: the top-left cell may hold another value.
        if (!BarWriting && change.Sheet == Book().ActiveSheet()) RenewTextBar();
        break;
    }
    RenewStoppedBar();
    UpdateActions();
}

void InstallDataLinkWindow() {
    // Only the factory is set here; nothing is opened or made until it is called. An exception
    // from opening the module leaves the lambda before a window exists.
    TB8ControlerDatalink::WindowFactory() = []() -> std::unique_ptr<TBNDataLinkGUI> {
        // The program opens its workbook module here, at the window's first
        // showing; one that cannot be opened is reported and no window is made.
        platform::sheet::OpenWorkbookModule();
        return std::make_unique<TB8DataLinkMainForm>();
    };
}
