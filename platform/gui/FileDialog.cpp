#include "platform/gui/FileDialog.h"
#include "platform/gui/QtConvert.h"
#include "platform/gui/Dialogs.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>
#include <QWidget>

#include "platform/core/CodePage.h"
#include "platform/core/Files.h"

namespace platform {

namespace {

FileDialogAnswer& Answer() {
    static FileDialogAnswer answer;
    return answer;
}

using platform::ToQ;
using platform::FromQ;

std::vector<std::string> SplitBar(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return parts;
}

// Qt's own provider tells a file's kind by reading its first bytes when the
// name does not settle it; a file whose read never returns (/proc/kmsg)
// then hangs the window. This one goes by the name and the file system's
// entry only.
class TNameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot()) return icon(Drive);
        if (info.isDir()) return icon(Folder);
        const QMimeType kind = ByName(info);
        QIcon themed = QIcon::fromTheme(kind.iconName());
        if (themed.isNull()) themed = QIcon::fromTheme(kind.genericIconName());
        return themed.isNull() ? icon(File) : themed;
    }
    QString type(const QFileInfo& info) const override {
        if (!info.isFile()) return QFileIconProvider::type(info); // folders, drives, links: no reading
        const QMimeType kind = ByName(info);
        return kind.comment().isEmpty() ? kind.name() : kind.comment();
    }

private:
    static QMimeType ByName(const QFileInfo& info) {
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }
};

} // namespace

void SetFileDialogAnswer(FileDialogAnswer answer) { Answer() = std::move(answer); }

std::string QtFilterFromWindows(const std::string& filter) {
    if (filter.empty()) return {};
    const std::vector<std::string> parts = SplitBar(filter);
    std::string out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string masks = parts[i + 1];
        for (char& c : masks)
            if (c == ';') c = ' ';
        if (!out.empty()) out += ";;";
        out += parts[i] + " (" + masks + ")";
    }
    return out;
}

bool RunFileDialog(FileDialogSpec& spec, void* parentWidget) {
    if (Answer()) {
        if (std::optional<bool> given = Answer()(spec)) return *given;
    }
    // A start folder that is not there would be taken as a file name in
    // its parent: the dialog opens in the nearest folder that is.
    QString folder = QString::fromStdString(NativePath(spec.InitialFolder));
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        folder = parent == folder ? QString() : parent;
    }
    // Declared first, freed last: the dialog's list asks it until the end.
    // The list fills through the event loop, so it is in place before any
    // file is looked at. A desktop's own dialog would not use it, hence
    // Qt's dialog always.
    TNameOnlyIconProvider icons;
    QFileDialog dialog(static_cast<QWidget*>(parentWidget ? parentWidget : DialogParent()), ToQ(spec.Title), folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    KeepDialogOnTop(&dialog);
    dialog.setIconProvider(&icons);
    if (spec.Folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        spec.FileName = FromQ(dialog.selectedFiles().first());
        return true;
    }
    dialog.setAcceptMode(spec.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(spec.Save || !(spec.Options & (fdoFileMustExist | fdoAllowMultiSelect))
                           ? QFileDialog::AnyFile
                           : (spec.Options & fdoAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                                  : QFileDialog::ExistingFile);
    if (spec.Save && !(spec.Options & fdoOverwritePrompt))
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!spec.DefaultExt.empty()) dialog.setDefaultSuffix(ToQ(spec.DefaultExt));
    const std::string qtFilter = QtFilterFromWindows(spec.Filter);
    if (!qtFilter.empty()) {
        const QStringList filters = ToQ(qtFilter).split(";;");
        dialog.setNameFilters(filters);
        const int index = spec.FilterIndex > 0 ? spec.FilterIndex - 1 : 0;
        if (index < filters.size()) dialog.selectNameFilter(filters[index]);
    }
    if (!spec.FileName.empty()) dialog.selectFile(QString::fromStdString(NativePath(spec.FileName)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    spec.FileName = FromQ(dialog.selectedFiles().first());
    spec.FileNames.clear();
    for (const QString& file : dialog.selectedFiles()) spec.FileNames.push_back(FromQ(file));
    return true;
}

} // namespace platform
