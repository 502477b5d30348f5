/*
 * Checks that RaiseIllegalAccessRequest throws EQSError and puts the request number into its
 * message.
 */
#include "foundation/base/QSError.h"

#include <gtest/gtest.h>

TEST(QSError, IllegalAccessRequestNamesTheRequest) {
    try {
        RaiseIllegalAccessRequest(3);
        FAIL() << "no exception";
    } catch (const EQSError& e) {
        EXPECT_STREQ(e.what(), "Illegal request 3 in AccessInstance");
    }
}
