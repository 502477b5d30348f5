#pragma once
// A work file beside a target that is about to be replaced: made under a
// fresh name that no other file has ("<target>.<8 hex digits>.$$$", created
// exclusively, so a user's own file of that name is never opened or
// overwritten), written, flushed to the disk and renamed over the target
// only when the caller says the whole set is complete. A work file not
// committed is deleted.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

class TSHPTempFile {
public:
    TSHPTempFile() = default;
    ~TSHPTempFile() { Discard(); }
    TSHPTempFile(const TSHPTempFile&) = delete;
    TSHPTempFile& operator=(const TSHPTempFile&) = delete;

    // Makes and opens the work file for the target; false when no file can
    // be made in the target's folder.
    bool Create(const std::string& target);
    std::FILE* Stream() const { return File; }
    const std::string& GetTarget() const { return Target; }
    const std::string& GetTempName() const { return TempName; }
    // Flushes the work file to the disk and closes it; false (and the work
    // file deleted) when anything written did not land.
    bool Finish();
    // A file of the set that the new set has none of: CommitAll removes the
    // target (a file an earlier export left under it) with the others put
    // in place, and puts it back with the others when they cannot be.
    void RemoveWithSet(const std::string& target);
    // Puts finished work files over their targets as one set: each file
    // there first gets a second name of its own beside it ("<target>.<8 hex
    // digits>.old", a hard link), then the new ones are renamed over the
    // targets, and the second names removed once all stand. So each target
    // holds its old file or its new one at every moment, whatever stops the
    // program. Where the file system has no hard links (FAT, exFAT) the old
    // file itself is renamed to its second name, which needs no room for a
    // copy; its target then lacks a file until the new one is renamed in. A
    // failure on the way puts every old file back and removes the new ones,
    // so the targets hold the old set or the new one, never a mix. False
    // when the new set does not stand; an old file that could not be put
    // back stays under its aside name, listed in stranded, and is never
    // removed by a later export. Once the new set stands, the second names
    // that an export stopped on the way (the program killed) recorded beside
    // its targets are removed too; those of an export still running are not.
    static bool CommitAll(std::initializer_list<TSHPTempFile*> files, std::vector<std::string>* stranded = nullptr);
    // Tests: called after each change CommitAll makes in the folder.
    static inline void (*AfterEachStep)() = nullptr;
    // Tests: called while a file is set aside, between its two steps (its
    // second name written into the record, and made).
    static inline void (*BetweenAsideSteps)() = nullptr;
    // Tests: makes the second name in place of link(2), to refuse it as a
    // file system without hard links does.
    static inline int (*MakeLink)(const char* from, const char* to) = nullptr;
    // Closes and deletes the work file, leaving the target as it was.
    void Discard();

private:
    std::FILE* File = nullptr;
    std::string Target, TempName;
    bool Finished = false;
    bool Removal = false;
};
