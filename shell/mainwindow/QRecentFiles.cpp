/*
 * Turns the recent-files list into comma text and back, dropping blank and surplus names on
 * reading only.
 */
#include "shell/mainwindow/QRecentFiles.h"

#include "foundation/base/QStrUtils.h"

std::string RecentFilesToText(const std::vector<std::string>& files) {
    std::string text;
    QuotedCommaText(files, text);
    return text;
}

std::vector<std::string> RecentFilesFromText(std::string_view text) {
    TQStringList items;
    SetCommaText(text, items);
    std::vector<std::string> files;
    for (std::string& item : items) {
        // Blank names are skipped before the count is tested, so they use up no place.
        if (TrimBlanks(item).empty()) continue;
        if (files.size() == kMaxRecentFiles) break;
        files.push_back(std::move(item));
    }
    return files;
}
