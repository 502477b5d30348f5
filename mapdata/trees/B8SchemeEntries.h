#pragma once
// Saved map styles: entries naming a style file (legend scheme or saved
// render queue) with a comment and a preferred projection, in folders. The
// root holds the user's folder "My Map Styles" beside installed folders
// that are replaced from the installed file at every start.
#include <cstdint>
#include <string>

#include "foundation/objects/B8Types.h"

inline constexpr const char* kUserStylesFolderName = "My Map Styles";

class TB8SchemeEntry : public TB8AbsSchemeEntry {
    QC_DECLARE_CLASS(TB8SchemeEntry)
public:
    enum { piSchemeFileName = 2, piComment, piShortComment, piPreferredProjection, PropertyCountOfSchemeEntry };
    using TB8AbsSchemeEntry::TB8AbsSchemeEntry;

    std::string GetSchemeFileName() const override { return SchemeFileName; }
    void SetSchemeFileName(const std::string& value) override;
    bool IsUserScheme() const override;
    std::string GetComment() const override { return Comment; }
    std::string GetShortComment() const override { return ShortComment; }
    void SetShortComment(const std::string& value) override;
    void SetComment(const std::string& value) override;
    uint8_t GetPreferredProjection() const override { return PreferredProjection; }
    // Codes outside 0..5 are ignored.
    void SetPreferredProjection(uint8_t value) override;

    // The export's working copy of the file name.
    const std::string& GetWorkingFileName() const { return WorkingFileName; }
    void SetWorkingFileName(const std::string& value) { WorkingFileName = value; }

    void GetHint(bool flag, std::string& hint) override { hint = Comment; }
    void SetHint(bool flag, const std::string& hint) override { Comment = hint; }
    void GetInfoText(std::string& text) override { text = ShortComment; }
    void SetInfoText(const std::string& text) override;

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    std::string SchemeFileName;
    std::string Comment;
    std::string ShortComment;
    uint8_t PreferredProjection = 0;
    std::string WorkingFileName;
};

class TB8SchemeEntryFolder : public B8BaseQC {
    QC_DECLARE_CLASS(TB8SchemeEntryFolder)
public:
    enum { piComment = 3, piShortComment, PropertyCountOfSchemeEntryFolder };
    using B8BaseQC::B8BaseQC;

    // Its own flag when set, else that of the nearest folder above it.
    bool IsUserFolder() const;
    bool GetUserFolder() const { return UserFolder; }
    void SetUserFolder(bool value) { UserFolder = value; }
    const std::string& GetComment() const { return Comment; }
    void SetComment(const std::string& value);
    const std::string& GetShortComment() const { return ShortComment; }

    void GetHint(bool flag, std::string& hint) override { hint = Comment; }
    void SetHint(bool flag, const std::string& hint) override { Comment = hint; }
    void GetInfoText(std::string& text) override { text = ShortComment; }
    void SetInfoText(const std::string& text) override;

    std::string GetPropertyString(int index) override;
    void SetPropertyString(int index, const std::string& value) override;

private:
    std::string Comment;
    std::string ShortComment;
    bool UserFolder = false;
};

class TB8SchemeEntryRoot : public B8BaseRoot {
    QC_DECLARE_CLASS(TB8SchemeEntryRoot)
public:
    TB8SchemeEntryRoot(TQC* parent, int32_t id, const std::string& name);

    // The folder flagged as the user's.
    TB8SchemeEntryFolder* GetUserFolderItem() const;
    // The first direct child folder named "My Map Styles" (case ignored),
    // else a new one with the standard comment; flagged as the user's.
    TB8SchemeEntryFolder* EnsureUserFolder();
    void AfterLoad(bool failed) override;

    // One command: "Export scheme entries without pathnames".
    int GetActionCount() const override { return 1; }
    int32_t GetActionImageIndex(int index) const override { return index == 0 ? 18 : -1; }
    std::string GetActionCaption(int index) const override;
    // Runs the command: asks for a file name in the input box (cancelled,
    // or no input box installed: nothing happens) and exports to it.
    bool ExecuteAction(int index);

    // Saves the tree with every entry's file name cut to its bare name
    // (file-type code 0); the entries keep their full names afterwards.
    bool ExportWithoutPaths(const std::string& fileName);
    // As for saved locations, with "My Map Styles" as the user's folder.
    static bool ImportFromFile(TB8SchemeEntryRoot* root, const std::string& fileName);
};
