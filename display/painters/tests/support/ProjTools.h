#pragma once
// Runs PROJ's cs2cs and GeographicLib's RhumbSolve once over a batch of
// lines: the references the furniture painters are checked against. A
// missing tool fails the calling test with the package to install.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace testsupport {

// Each input line is fed as it stands; each output line is split into its
// numbers.
inline std::vector<std::vector<double>> RunNumbersTool(const std::string& command, const std::string& package,
                                                       const std::vector<std::string>& lines) {
    std::vector<std::vector<double>> out;
    const std::string in = ::testing::TempDir() + "brakon_tool_" + std::to_string(::getpid()) + ".txt";
    {
        std::ofstream s(in);
        for (const auto& l : lines) s << l << '\n';
    }
    FILE* p = popen((command + " < " + in + " 2>/dev/null").c_str(), "r");
    std::string text;
    if (p) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        const int rc = pclose(p);
        if (rc != 0) ADD_FAILURE() << command << " failed; it comes with the Debian package " << package;
    }
    std::remove(in.c_str());
    std::istringstream ls(text);
    std::string line;
    while (std::getline(ls, line)) {
        std::istringstream ws(line);
        std::vector<double> v;
        double d;
        while (ws >> d) v.push_back(d);
        out.push_back(v);
    }
    if (out.size() != lines.size())
        ADD_FAILURE() << command << " answered " << out.size() << " lines for " << lines.size()
                      << "; install the Debian package " << package;
    return out;
}

inline std::vector<std::vector<double>> RunCs2cs(const std::string& from, const std::string& to,
                                                 const std::vector<std::string>& lines) {
    return RunNumbersTool("cs2cs -f %.4f " + from + " " + to, "proj-bin", lines);
}

} // namespace testsupport
