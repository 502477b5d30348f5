#pragma once
// Runs a test under both decimal separators: expected texts are written
// with '.' and L() puts in the separator under test.
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Locale.h"

// Holds the full stop as the decimal separator while it lives.
struct PinnedSeparator {
    char saved = platform::DecimalSeparator();
    PinnedSeparator() { platform::SetDecimalSeparator('.'); }
    ~PinnedSeparator() { platform::SetDecimalSeparator(saved); }
    PinnedSeparator(const PinnedSeparator&) = delete;
    PinnedSeparator& operator=(const PinnedSeparator&) = delete;
};

class DecimalSeparatorTest : public ::testing::TestWithParam<char> {
protected:
    void SetUp() override {
        saved_ = platform::DecimalSeparator();
        platform::SetDecimalSeparator(GetParam());
    }
    void TearDown() override { platform::SetDecimalSeparator(saved_); }
    static std::string L(std::string s) {
        for (char& c : s)
            if (c == '.') c = GetParam();
        return s;
    }
    static bool CommaLocale() { return GetParam() == ','; }

private:
    char saved_ = '.';
};

#define INSTANTIATE_DECIMAL_SEPARATORS(suite)                                                      \
    INSTANTIATE_TEST_SUITE_P(Separators, suite, ::testing::Values('.', ','),                        \
                             [](const auto& info) { return info.param == '.' ? "FullStop" : "Comma"; })
