/*
 * Turns the text of a command link into an action. FindMapbookCommand matches the keyword,
 * MapbookCommandArgument cuts out what follows it, and the switch in Run does the work itself or
 * passes it to a method. Edits of icons and book folders run inside Walk, which mutes a node and
 * posts one msgMapDataChanged at the end. Document and folder names have to pass ContainedPath
 * before they are opened. The std::function members, when set, replace the dialogs, the desktop
 * and the message box. IconsNode, MapObjectsNode and DataRoot belong to the caller, and a command
 * whose node is null does no work.
 */
#include "places/mapbooks/B8MapbookCommands.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QDesktopServices>
#include <QFontDialog>
#include <QMessageBox>
#include <QUrl>

#include "display/layers/B8RenderElementRaster.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/QRenderElements.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/base/QValueText.h"
#include "foundation/files/QFileUtils.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "places/mapbooks/B8GuiListOptionDlg.h"
#include "platform/core/CodePage.h"
#include "platform/gui/Dialogs.h"
#include "shell/sidebar/B8ControlerGUIBase.h"
#include "platform/core/Files.h"

namespace fs = std::filesystem;

namespace {

// Indexed by TB8MapbookCommand, so the order must follow the enum entry for entry; a keyword
// inserted in just one of the two would shift the later commands. Entry 0 is a placeholder for
// mbcNone and is skipped by the search.
const char* const kKeywords[mbcCount] = {
    "",
    "ZoomMapTo",
    "ChangeIconsColor",
    "ChangeIconsColorByFolder",
    "ChangeIconSize",
    "ChangeIconSizeByFolder",
    "ChangeIconTextFont",
    "LaunchFile",
    "ExclusiveShowBookObjsFolder",
    "OpenBNDoc",
    "ToggleCMI",
    "ToggleMapNode",
    "ToggleRenderLayer",
    "OpenBNDir",
    "UpdateFilePackage",
    "ResumeUpdate",
    "ClearUpdateLog",
    "CopyUpdateLog",
    "CopyInstallInfo",
};

// Text that does not parse as a number gives the fallback, so callers pick the fallback as their
// default or as a value they reject later.
int IntOr(const std::string& text, int fallback)
{
    int32_t value = 0;
    return TryStrToInt(TrimBlanks(text), value) ? value : fallback;
}

// A text without a blank is returned whole; "500 m" gives "500".
std::string FirstWord(const std::string& text)
{
    const size_t blank = text.find(' ');
    return blank == std::string::npos ? text : text.substr(0, blank);
}

// Every item of the subtree, the root included, depth first.
void ForEachItem(TQCItem* item, const std::function<void(TQCItem*)>& visit)
{
    // The parent is visited before its children, and the children are read by index afterwards, so
    // a visitor must not add or remove items of the subtree while it runs.
    visit(item);
    if (auto* c = dynamic_cast<TQC*>(item))
        for (int k = 0; k < c->GetChildCount(); ++k)
            ForEachItem(c->GetChild(k), visit);
}

// Resolves links and ".." so that two paths can be compared as text. The weak form also accepts a
// path whose last parts do not exist yet. A failure gives an empty string, which ContainedPath
// treats as a refusal.
std::string Canonical(const std::string& path)
{
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::path(platform::NativePath(path)), ec);
    return ec ? std::string() : platform::FromNativePath(p.string());
}

} // namespace

const char* MapbookCommandKeyword(int command)
{
    // The range check keeps a bad number from reading outside the table, and
    // MapbookCommandArgument relies on getting an empty string rather than null.
    return command > 0 && command < mbcCount ? kKeywords[command] : "";
}

int FindMapbookCommand(const std::string& text)
{
    const std::string link = TrimBlanks(text);
    // A link needs the leading character and at least one more. This also keeps substr(1) from
    // throwing on an empty text.
    if (link.size() < 2)
        return mbcNone;
    const std::string_view rest = std::string_view(link).substr(1);
    for (int k = 1; k < mbcCount; ++k) {
        const std::string_view keyword(kKeywords[k]);
        // The length is tested first, so that the prefix compared has the full length of the
        // keyword.
        if (rest.size() < keyword.size() || !SameTextAscii(rest.substr(0, keyword.size()), keyword))
            continue;
        // Some keywords are the beginning of others, so the match must end at a blank or at the
        // end of the text. "&ChangeIconsColorByFolder 2" begins with "ChangeIconsColor", but the
        // next character is "B", so the search goes on to the longer keyword.
        if (rest.size() == keyword.size() || rest[keyword.size()] == ' ')
            return k;
    }
    return mbcNone;
}

std::string MapbookCommandArgument(const std::string& text, int command)
{
    const std::string link = TrimBlanks(text);
    // One for the leading character plus the length of the keyword. For "&LaunchFile a.txt" that
    // is 1 + 10 = 11, which leaves " a.txt" and, once trimmed, "a.txt". A link that ends with its
    // keyword gives an empty argument.
    const size_t skip = 1 + std::string_view(MapbookCommandKeyword(command)).size();
    return link.size() > skip ? TrimBlanks(link.substr(skip)) : std::string();
}

// A word that is no number gives 1000; numbers are held between 100 and 1000000, so "50" becomes
// 100.
int MapbookIconSize(const std::string& word) { return std::clamp(IntOr(word, 1000), 100, 1000000); }

// Both outputs are set even when nothing parses. "3 50" gives level 3 and size 100, and "7" gives
// level 5 and size 1000. If the first word is no number, the second is not looked at and both
// defaults stay.
void MapbookLevelAndSize(const std::string& argument, int& level, int& size)
{
    level = 1;
    size = 1000;
    // Without a blank this is npos, and substr(0, npos) below then takes the whole argument as the
    // level.
    const size_t blank = argument.find(' ');
    int32_t value = 0;
    if (!TryStrToInt(TrimBlanks(argument.substr(0, blank)), value))
        return;
    level = std::clamp(value, 1, 5);
    if (blank != std::string::npos && TryStrToInt(TrimBlanks(argument.substr(blank + 1)), value))
        size = std::clamp(value, 100, 1000000);
}

// Both are defined here because the header only forward-declares TB8GuiListOptionForm, and the
// unique_ptr that owns the form needs the complete type to delete it.
TB8MapbookCommandStrProcessor::TB8MapbookCommandStrProcessor() = default;
TB8MapbookCommandStrProcessor::~TB8MapbookCommandStrProcessor() = default;

void TB8MapbookCommandStrProcessor::Error(const std::string& text)
{
    // The handler gets the text as it is; the message box needs it converted from code page 1252
    // to UTF-8 first.
    if (OnError)
        OnError(text);
    else
        QMessageBox::critical(nullptr, QStringLiteral("Brakon"), QString::fromStdString(platform::Cp1252ToUtf8(text)));
}

// The node is dereferenced at once, so callers must have checked it for null. However many items
// the work changes, the bus gets a single message.
void TB8MapbookCommandStrProcessor::Walk(TQC* node, const std::function<void()>& work)
{
    // Whatever the work changed before it failed is shown too, and the node
    // speaks again: a muted icons node would hide every later change.
    auto done = [&] {
        node->SetNotifyDisabled(false);
        TB8ControlerMsg::Instance()->Post(this, {msgMapDataChanged});
    };
    node->SetNotifyDisabled(true);
    try {
        work();
    } catch (...) {
        done();
        throw;
    }
    done();
}

// The result tells the page whether to show itself again, not whether the command worked: the icon
// commands return false even after a change, while LaunchFile returns true after reporting an
// error.
bool TB8MapbookCommandStrProcessor::Run(const std::string& text)
{
    const std::string link = TrimBlanks(text);
    const int command = FindMapbookCommand(link);
    const std::string argument = MapbookCommandArgument(link, command);
    switch (command) {
    case mbcZoomMapTo:
        return ZoomMapTo(argument);
    case mbcChangeIconsColor:
        if (IconsNode)
            Recolour(IconsNode);
        return false;
    case mbcChangeIconsColorByFolder:
        if (IconsNode) {
            // An icons node without children leaves nothing to choose from, so it becomes the
            // target itself and no list is shown. When the user cancels the list, ChooseNode
            // returns null and nothing changes.
            TQC* target = IconsNode;
            if (IconsNode->GetChildCount() > 0)
                target = ChooseNode("Change Color For", IntOr(argument, 1));
            if (target)
                Recolour(target);
        }
        return false;
    case mbcChangeIconSize:
        if (IconsNode)
            Resize(IconsNode, MapbookIconSize(FirstWord(argument)));
        return false;
    case mbcChangeIconSizeByFolder:
        if (IconsNode) {
            int level = 1, size = 1000;
            MapbookLevelAndSize(argument, level, size);
            // As for the colour, the list is shown only when the icons node has children. Level
            // and size were already brought into range by MapbookLevelAndSize.
            TQC* target = IconsNode;
            if (IconsNode->GetChildCount() > 0)
                target = ChooseNode("Change Icons Size For", level);
            if (target)
                Resize(target, size);
        }
        return false;
    case mbcChangeIconTextFont:
        if (IconsNode) {
            // The hook works on a copy that starts with the last accepted colour, so a cancelled
            // dialog leaves FontColour unchanged.
            TColor colour = FontColour;
            const bool ok = RunFontDialog ? RunFontDialog(colour) : [&] {
                bool accepted = false;
                QFontDialog::getFont(&accepted, QFont(QStringLiteral("Arial"), 10));
                return accepted;
            }();
            if (ok) {
                FontColour = colour;
                Walk(IconsNode, [&] {
                    ForEachItem(IconsNode, [&](TQCItem* item) {
                        if (auto* icons = dynamic_cast<TQMOIconProxy*>(item))
                            icons->SetLineColor(static_cast<uint32_t>(colour));
                    });
                });
            }
        }
        return false;
    case mbcLaunchFile:
        return LaunchFile(argument);
    case mbcExclusiveShowBookObjsFolder:
        return ExclusiveShowFolder(argument);
    case mbcOpenBNDoc:
        return OpenDocument(argument);
    case mbcToggleCMI:
        return ToggleCMI(argument);
    case mbcToggleMapNode:
        return ToggleMapNode(argument);
    case mbcToggleRenderLayer:
        // Gets the whole link, not the argument, because the method splits it into words itself
        // and counts the keyword as word 0. UpdateFilePackage below does the same.
        return ToggleRenderLayer(link);
    case mbcOpenBNDir:
        return OpenFolder(argument);
    case mbcUpdateFilePackage:
        return UpdateFilePackage(link);
    case mbcResumeUpdate:
    case mbcClearUpdateLog:
    case mbcCopyUpdateLog:
    case mbcCopyInstallInfo: {
        // Indexed by the distance from mbcResumeUpdate, so these four commands must stay
        // consecutive in the enum and in this order: mbcCopyInstallInfo is 3 further on and takes
        // messages[3].
        static const TB8MsgId messages[] = {msgResumeUpdate, msgClearUpdateLog, msgCopyUpdateLog, msgCopyInstallInfo};
        TB8ControlerMsg::Instance()->Post(this, {messages[command - mbcResumeUpdate]});
        return true;
    }
    default:
        return false;
    }
}

bool TB8MapbookCommandStrProcessor::ZoomMapTo(const std::string& argument)
{
    // Cuts off the first and last character as the enclosing pair, whichever characters they are:
    // "(1,2,3,4)" leaves "1,2,3,4". An argument shorter than two characters becomes empty.
    const std::string inner = argument.size() >= 2 ? TrimBlanks(argument.substr(1, argument.size() - 2)) : "";
    TRect view{};
    // Top, left, bottom, right.
    if (!StrToRect(inner, view, false, 1.0))
        return false;
    // The view is requested over the bus; this class holds no map to move. A rectangle that did
    // not parse has already returned, without an error message.
    TB8ControlerMsg::Instance()->PostRect(this, TRect{view.Left, view.Top, view.Right, view.Bottom}, 0,
                                          {msgMapSetView});
    return true;
}

TB8GuiListOptionForm* TB8MapbookCommandStrProcessor::GetListForm()
{
    // Created at the first use and then kept, so ChooseNode has to clear it each time. The
    // processor owns the form, and the pointer returned ends with it.
    if (!ListForm)
        ListForm = std::make_unique<TB8GuiListOptionForm>();
    return ListForm.get();
}

TQC* TB8MapbookCommandStrProcessor::ChooseNode(const std::string& caption, int level)
{
    // IconsNode must not be null here; Run checks it before calling.
    TB8GuiListOptionForm* form = GetListForm();
    form->setWindowTitle(QString::fromStdString(platform::Cp1252ToUtf8(caption)));
    form->Clear();
    // The depth is that of the node whose children are being looked at, 0 for the icons node. With
    // level 2, the children of the icons node are at depth + 1 = 1 and are only descended into;
    // their children reach 2 and are listed. A level below 1 or deeper than the tree leaves the
    // list empty.
    std::function<void(TQC*, int)> fill = [&](TQC* node, int depth) {
        for (int k = 0; k < node->GetChildCount(); ++k) {
            TQCItem* child = node->GetChild(k);
            if (depth + 1 == level)
                form->AddItem(child->GetAncestorNamePath(level - 1, ":"), child);
            else if (auto* c = dynamic_cast<TQC*>(child); c && depth + 1 < level)
                fill(c, depth + 1);
        }
    };
    fill(IconsNode, 0);
    // Preselects the first entry; -1 stands for no selection when the list is empty.
    form->SetSelectedIndex(form->Count() > 0 ? 0 : -1);
    const bool ok = RunListDialog ? RunListDialog(*form) : form->exec() == QDialog::Accepted;
    // A selected item that is not a container fails the cast and counts as a cancelled choice.
    return ok ? dynamic_cast<TQC*>(form->GetSelectedObject()) : nullptr;
}

bool TB8MapbookCommandStrProcessor::Recolour(TQC* target)
{
    TColor colour = 0;
    bool ok = false;
    if (RunColorDialog) {
        ok = RunColorDialog(colour);
    } else {
        uint32_t chosen = 0;
        ok = platform::RunColorDialog(chosen);
        colour = static_cast<TColor>(chosen);
    }
    // A cancelled dialog returns before Walk, so no map is rendered again for nothing.
    if (!ok)
        return false;
    // The icons node is muted even when the target is just one branch of it. The target's own item
    // is recoloured along with its descendants.
    Walk(IconsNode, [&] {
        ForEachItem(target, [&](TQCItem* item) {
            if (auto* icons = dynamic_cast<TQMOIconProxy*>(item))
                icons->SetLineColor(static_cast<uint32_t>(colour));
        });
    });
    return true;
}

void TB8MapbookCommandStrProcessor::Resize(TQC* target, int size)
{
    Walk(IconsNode, [&] {
        ForEachItem(target, [&](TQCItem* item) {
            auto* icons = dynamic_cast<TQMOIconProxy*>(item);
            uint8_t* block = icons ? icons->GetBlock() : nullptr;
            // Skips containers, proxies without a block, and blocks that hold several objects or
            // something other than an icon. With a single object the block and the object have the
            // same bounds, which the two writes below depend on.
            if (!block || icons->GetObjectCount() != 1 || !IsIconMapObject(block, 1))
                return;
            uint8_t* entry = GetMapObjectEntry(block, 1);
            const TRect old = GetMapObjectBounds(entry);
            // Added in 64 bits because the sum of two 32-bit coordinates can overflow.
            const int64_t cx = (int64_t(old.Left) + old.Right) / 2;
            const int64_t cy = (int64_t(old.Top) + old.Bottom) / 2;
            // The centre stays where it was. Left 100, right 300, top 500 and bottom 300 have
            // their centre at 200, 400; size 1000 then gives left -300, right 700, top 900 and
            // bottom -100. Right and bottom are derived from left and top, not from the centre, so
            // an odd size keeps its exact width: 101 has a half of 50 but still spans 101.
            const int32_t half = size / 2;
            TRect bounds{};
            bounds.Left = static_cast<int32_t>(cx - half);
            bounds.Top = static_cast<int32_t>(cy + half);
            bounds.Right = bounds.Left + size;
            bounds.Bottom = bounds.Top - size;
            // The same rectangle goes into the block and into its entry, and the two must agree.
            // MapDataChanged follows after both are written.
            WriteBlockRect(block + 8, bounds);
            WriteBlockRect(entry + 4, bounds);
            icons->MapDataChanged();
        });
    });
}

bool TB8MapbookCommandStrProcessor::IsWebAddress(const std::string& text)
{
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (text.size() > std::string_view(scheme).size() &&
            SameTextAscii(std::string_view(text).substr(0, std::string_view(scheme).size()), scheme))
            return true;
    return false;
}

std::string TB8MapbookCommandStrProcessor::ContainedPath(const std::string& path,
                                                         const std::vector<std::string>& roots)
{
    // Both sides are made canonical before they are compared, so a ".." or a link inside the name
    // cannot lead out of a root unnoticed.
    const std::string canonical = Canonical(path);
    if (canonical.empty())
        return {};
    for (const std::string& root : roots) {
        std::string base = root.empty() ? std::string() : Canonical(root);
        // A root that is empty or cannot be resolved must be skipped: with the slash added below
        // it would become "/" and match every absolute path.
        if (base.empty())
            continue;
        // The closing slash makes the comparison stop at a folder boundary. Without it, the root
        // "/data/maps" would also accept "/data/maps2/a".
        if (base.back() != '/')
            base += '/';
        // The first test accepts the root folder itself, which has no closing slash; the second
        // accepts whatever lies below it.
        if (canonical + "/" == base || canonical.compare(0, base.size(), base) == 0)
            return canonical;
    }
    return {};
}

namespace {

std::vector<std::string> AllowedRoots()
{
    std::vector<std::string> roots;
    // Without an app control the list stays empty, and ContainedPath then refuses every path.
    if (TQAppControl* app = TQAppControl::AccessInstance(0)) {
        roots.push_back(app->AppFolder());
        roots.push_back(app->UserFolder());
        roots.push_back(app->ExeFolder());
    }
    return roots;
}

// A scheme ("name:") that is not a single drive letter.
bool HasScheme(const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    // Any other character before the colon, such as a slash, means the colon is part of a path.
    // The cast is needed because isalnum is undefined for negative char values.
    for (size_t k = 0; k < colon; ++k)
        if (!std::isalnum(static_cast<unsigned char>(text[k])) && text[k] != '+' && text[k] != '-' && text[k] != '.')
            return false;
    return true;
}

bool OpenCheckedFile(const std::string& path)
{
    // Without a GUI controller nothing is opened and the result is false, which LaunchFile reports
    // as an error.
    TB8ControlerGUIBase* gui = TB8ControlerGUIBase::AccessInstance(0);
    return gui && gui->OpenDocument(path);
}

} // namespace

bool TB8MapbookCommandStrProcessor::LaunchFile(const std::string& argument)
{
    if (argument.empty())
        return false;
    // Must come before the scheme test below, which would refuse web addresses too.
    if (IsWebAddress(argument)) {
        if (OpenUrl)
            OpenUrl(argument);
        else
            QDesktopServices::openUrl(QUrl(QString::fromStdString(platform::Cp1252ToUtf8(argument))));
        return true;
    }
    // With an error code, is_directory returns false on a failure instead of throwing. The chain
    // below stops at the first refusal, so the opener is reached just by names without a scheme
    // that are not folders.
    std::error_code ec;
    // Other schemes and folders are refused; files go through the opener's rule.
    if (HasScheme(argument) || fs::is_directory(platform::NativePath(argument), ec) || !OpenCheckedFile(argument))
        Error("Unable to open " + argument);
    return true;
}

bool TB8MapbookCommandStrProcessor::OpenDocument(const std::string& argument)
{
    std::string found;
    // A missing app control, an empty argument or a failed search all leave the name empty and end
    // in the same error message.
    if (!argument.empty())
        if (TQAppControl* app = TQAppControl::AccessInstance(0))
            if (!app->LocateFile(argument, false, found, 0, 1, "Docs"))
                found.clear();
    std::error_code ec;
    // The located file is checked against the roots as well, since the argument that led to it
    // came from the page. A folder fails the regular-file test.
    const std::string path = found.empty() ? std::string() : ContainedPath(found, AllowedRoots());
    if (path.empty() || !fs::is_regular_file(platform::NativePath(path), ec)) {
        Error("Unable to locate file: " + argument);
        return false;
    }
    OpenCheckedFile(path);
    return true;
}

bool TB8MapbookCommandStrProcessor::OpenFolder(const std::string& argument)
{
    std::string path;
    std::error_code ec;
    if (TQAppControl* app = TQAppControl::AccessInstance(0)) {
        const std::vector<std::string> roots = AllowedRoots();
        // The program's folder is tried before the user's, and the first one that has the
        // directory decides. If ContainedPath refuses that one, as it may for an argument with
        // "..", the search ends and the error is shown.
        for (const std::string& base : {app->AppFolder(), app->UserFolder()}) {
            const std::string joined = AddPathDelimiter(base) + argument;
            if (base.empty() || !fs::is_directory(platform::NativePath(joined), ec))
                continue;
            path = ContainedPath(joined, roots);
            break;
        }
    }
    if (path.empty()) {
        Error("Unable to locate directory: " + argument);
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(platform::NativePath(path)));
    // The hook gets the same file URL that the desktop would be given, as text.
    if (OpenUrl)
        OpenUrl(url.toString().toStdString());
    else
        QDesktopServices::openUrl(url);
    return true;
}

bool TB8MapbookCommandStrProcessor::ExclusiveShowFolder(const std::string& argument)
{
    auto* root = dynamic_cast<TQMOUserProxyFolder*>(MapObjectsNode);
    if (!MapObjectsNode)
        return false;
    // Looks at the folders on the first two levels and switches each to whether its name matches.
    // If no name matches, all folders visited end up switched off.
    Walk(MapObjectsNode, [&] {
        std::function<void(TQC*, int)> visit = [&](TQC* node, int depth) {
            for (int k = 0; k < node->GetChildCount(); ++k) {
                auto* folder = dynamic_cast<TQMOUserProxyFolder*>(node->GetChild(k));
                if (!folder || depth > 2)
                    continue;
                const bool match = SameTextAscii(TrimBlanks(folder->GetDisplayName()), argument);
                // A folder is set before its children are visited, so that a match further down
                // can switch it on again. With "North" inside "Huts", the argument "North"
                // switches Huts off, North on and then Huts on through the parent loop.
                folder->SetShowSubitems(match);
                if (match) {
                    // Folders inside the match are switched on at any depth. The search does not
                    // descend into a match, so their names are not compared and cannot switch them
                    // off again.
                    ForEachItem(folder, [](TQCItem* item) {
                        if (auto* f = dynamic_cast<TQMOUserProxyFolder*>(item))
                            f->SetShowSubitems(true);
                    });
                    // Ends after MapObjectsNode itself, so nothing above the book's map objects is
                    // changed.
                    for (TQC* up = folder->GetParent(); up; up = up == MapObjectsNode ? nullptr : up->GetParent())
                        if (auto* f = dynamic_cast<TQMOUserProxyFolder*>(up))
                            f->SetShowSubitems(true);
                } else if (depth < 2) {
                    visit(folder, depth + 1);
                }
            }
        };
        visit(MapObjectsNode, 1);
    });
    (void)root;
    return true;
}

bool TB8MapbookCommandStrProcessor::ToggleCMI(const std::string& argument)
{
    TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
    bool found = false;
    if (data && data->RenderQueue)
        ForEachItem(data->RenderQueue, [&](TQCItem* item) {
            // Compares the exact type, so classes derived from it are passed over; this is also
            // what makes the static_cast below valid.
            if (typeid(*item) != typeid(TB8RenderElementCMIFile))
                return;
            auto* cmi = static_cast<TB8RenderElementCMIFile*>(item);
            // Only the file name is compared, without its folder. The walk does not stop at a
            // match, so all elements with that name are toggled.
            if (SameTextAscii(ExtractFileName(cmi->GetFileName()), argument)) {
                cmi->SetShow(!cmi->GetShow());
                found = true;
            }
        });
    // Also reached when there is no render queue.
    if (!found)
        Error("Unable to locate " + argument + " - please check current scheme.");
    return true;
}

bool TB8MapbookCommandStrProcessor::ToggleMapNode(const std::string& argument)
{
    if (!DataRoot)
        return true;
    // Depth first, and true ends the search, so just the first match in tree order is toggled. A
    // folder switches its subitems, a layer itself. A name that is not found is passed over
    // without a message.
    std::function<bool(TQCItem*)> visit = [&](TQCItem* item) {
        if (auto* folder = dynamic_cast<TQMOUserProxyFolder*>(item);
            folder && SameTextAscii(folder->GetDisplayName(), argument)) {
            folder->SetShowSubitems(!folder->GetShowSubitems());
            return true;
        }
        if (auto* layer = dynamic_cast<TQMOProxyBase*>(item); layer && SameTextAscii(layer->GetDisplayName(), argument)) {
            layer->SetShow(!layer->GetShow());
            return true;
        }
        if (auto* c = dynamic_cast<TQC*>(item))
            for (int k = 0; k < c->GetChildCount(); ++k)
                if (visit(c->GetChild(k)))
                    return true;
        return false;
    };
    visit(DataRoot);
    return true;
}

bool TB8MapbookCommandStrProcessor::ToggleRenderLayer(const std::string& text)
{
    TQStringList words;
    SplitQuotedText(text, words, ' ', true);
    // Double blanks leave empty words, which would shift the positions used below.
    words.erase(std::remove_if(words.begin(), words.end(), [](const std::string& w) { return w.empty(); }),
                words.end());
    if (words.size() < 2)
        return true;
    const int first = IntOr(words[1], -1);
    // A third word that is a number is the last ID; a state word may stand
    // third (after one ID) or fourth.
    int last = first;
    size_t stateAt = 2;
    if (words.size() > 2) {
        int32_t value = 0;
        if (TryStrToInt(TrimBlanks(words[2]), value)) {
            last = value;
            stateAt = 3;
        }
    }
    // "10 20 OFF" hides IDs 10 to 20, and "10 ON" shows ID 10 alone because its third word is no
    // number. Without a state word each element is toggled.
    const std::string state = words.size() > stateAt ? words[stateAt] : std::string();
    // A first ID that is missing its number became -1 above and is refused here together with
    // negative IDs and reversed ranges.
    if (first < 0 || last < first)
        return true;
    TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
    TQCRenderQueueBase* queue = data ? data->RenderQueue : nullptr;
    if (!queue)
        return true;
    // Pairs with EndUpdate after the walk. The early returns all come before this call, and a new
    // one must not be put between the two.
    queue->BeginUpdate();
    ForEachItem(queue, [&](TQCItem* item) {
        auto* element = dynamic_cast<TQCBaseRenderElement*>(item);
        if (!element || element->GetRenderElementID() < first || element->GetRenderElementID() > last)
            return;
        if (SameTextAscii(state, "ON"))
            element->SetShow(true);
        else if (SameTextAscii(state, "OFF"))
            element->SetShow(false);
        else
            element->SetShow(!element->GetShow());
    });
    queue->EndUpdate(true);
    return true;
}

bool TB8MapbookCommandStrProcessor::UpdateFilePackage(const std::string& text)
{
    TQStringList words;
    ParseDelimitedText(text, words, true);
    // Word 0 is the keyword. The id "maps" with version "12" is posted as "maps|12"; without a
    // version it is "maps|", so the separator is there in either case.
    const std::string id = words.size() > 1 ? words[1] : std::string();
    const std::string version = words.size() > 2 ? words[2] : std::string();
    TB8ControlerMsg::Instance()->PostText(this, id + "|" + version, {msgUpdatePackageRequest});
    return true;
}
