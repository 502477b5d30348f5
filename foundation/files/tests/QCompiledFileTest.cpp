/*
 * Tests what the base TQCompiledFileControler answers when nothing is registered, and how its
 * shared instance comes into being. Both tests work on the same shared slot. Each therefore ends
 * by removing the instance and checks that AccessInstance(0) then answers null.
 */
#include "foundation/files/QCompiledFile.h"
#include "foundation/base/QSError.h"

#include <gtest/gtest.h>

namespace {

TEST(CompiledFileControler, BaseAnswersNothing) {
    TQCompiledFileControler* c = TQCompiledFileControler::Instance();
    EXPECT_EQ(TQCompiledFileControler::Instance(), c);
    EXPECT_EQ(c->GetCount(), 0);
    EXPECT_EQ(c->GetItem(0), nullptr);
    EXPECT_TRUE(c->GetEnabled(3));
    EXPECT_EQ(c->AddFile("a.cme", 1), nullptr);
    EXPECT_EQ(c->FindFile("a.cme"), nullptr);
    EXPECT_FALSE(c->RemoveFile("a.cme"));
    EXPECT_FALSE(c->CloseFile("a.cme", true));
    EXPECT_FALSE(c->ReopenFile("a.cme"));
    EXPECT_EQ(c->Verify("a.cme", 1, nullptr), 0);
    // The entry put in beforehand shows that the base ListNames neither clears the list nor adds
    // to it.
    std::vector<std::string> names = {"stale"};
    c->ListNames(names);
    c->OpenAll(true);
    c->CloseAll(true);
    c->ReloadAll();
    EXPECT_EQ(names, std::vector<std::string>{"stale"});
    EXPECT_THROW(TQCompiledFileControler::AccessInstance(5), EQSError);
    TQCompiledFileControler::ReleaseInstance();
    EXPECT_EQ(TQCompiledFileControler::AccessInstance(0), nullptr);
}

TEST(CompiledFileControler, CreatedFromTheClassPassed) {
    struct Containers : TQCompiledFileControler {
        int GetCount() override { return 2; }
    };
    // The function passed is used only if no instance exists yet, so an earlier test must not
    // leave one behind.
    auto* c = TQCompiledFileControler::Instance([]() -> TQCompiledFileControler* { return new Containers; });
    EXPECT_EQ(c->GetCount(), 2);
    // Later callers of the base access function receive the same instance.
    EXPECT_EQ(TQCompiledFileControler::Instance()->GetCount(), 2);
    // Deleting the object directly, without ReleaseInstance, must reset the shared pointer too.
    delete c;
    EXPECT_EQ(TQCompiledFileControler::AccessInstance(0), nullptr);
}

} // namespace
