#pragma once
// The proxy environment for one test: cleared when made, put back as it was
// when destroyed.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class ProxyEnvironment {
public:
    ProxyEnvironment() {
        for (const char* name : kNames)
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
        Clear();
    }
    ~ProxyEnvironment() {
        Clear();
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Clear() {
        for (const char* name : kNames) ::unsetenv(name);
    }
    void Set(const char* name, const char* value) { ::setenv(name, value, 1); }

private:
    static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                             "no_proxy", "NO_PROXY"};
    std::vector<std::pair<std::string, std::string>> saved_;
};

} // namespace testsupport
