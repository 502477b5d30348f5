#pragma once
// The recent-files list as the registry keeps it: every name in double
// quotes, separated by commas (quotes inside a name doubled).
#include <string>
#include <string_view>
#include <vector>

std::string RecentFilesToText(const std::vector<std::string>& files);
// Reads the comma text; blank names are dropped and at most the list's
// length (8) of names is kept, so a damaged value gives a usable menu.
std::vector<std::string> RecentFilesFromText(std::string_view text);

constexpr size_t kMaxRecentFiles = 8;
