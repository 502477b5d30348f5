#pragma once
// Saved locations: named map views in folders. The root holds the user's own
// folder "My Saved Locations" (stored in the user's file) beside installed
// folders that are replaced from the installed file at every start.
#include <cstdint>
#include <string>

#include "foundation/objects/B8Types.h"

inline constexpr const char* kUserLocationsFolderName = "My Saved Locations";

class TB8Goto : public TB8AbsGoto {
    QC_DECLARE_CLASS(TB8Goto)
public:
    enum {
        piCoordinateProjection = 2, piAlignProjection, piViewLeft, piViewTop, piViewWidth, piViewHeight, piComment,
        piShortComment, piAnimationTime, piAnimationDelay, piAnimationDecelerate,
        PropertyCountOfGoto,
    };
    using TB8AbsGoto::TB8AbsGoto;

    TRect GetViewRect() const override;
    uint8_t GetCoordinateProjection() const override { return CoordinateProjection; }
    // Codes outside 0..5 are ignored.
    void SetCoordinateProjection(uint8_t value) override;
    bool GetAlignProjection() const override { return AlignProjection; }
    void SetAlignProjection(bool value) override;
    int32_t GetViewHeight() const override { return ViewHeight; }
    void SetViewHeight(int32_t value) override;
    int32_t GetViewWidth() const override { return ViewWidth; }
    void SetViewWidth(int32_t value) override;
    int32_t GetViewTop() const override { return ViewTop; }
    void SetViewTop(int32_t value) override;
    int32_t GetViewLeft() const override { return ViewLeft; }
    void SetViewLeft(int32_t value) override;
    int32_t GetAnimationTime() const override { return AnimationTime; }
    void SetAnimationTime(int32_t value) override;
    int32_t GetAnimationDelay() const override { return AnimationDelay; }
    void SetAnimationDelay(int32_t value) override;
    bool GetAnimationDecelerate() const override { return AnimationDecelerate; }
    void SetAnimationDecelerate(bool value) override;
    int32_t GetFrameCount() const override { return FrameCount; }
    void SetFrameCount(int32_t value) override { FrameCount = value; }
    double GetPathLength() const override { return PathLength; }
    void SetPathLength(double value) override { PathLength = value; }
    std::string GetComment() const override { return Comment; }
    void SetComment(const std::string& value) override;
    bool IsUserLocation() const override;
    std::string GetShortComment() const { return ShortComment; }
    void SetShortComment(const std::string& value);

    void GetHint(bool flag, std::string& hint) override { hint = Comment; }
    void SetHint(bool flag, const std::string& hint) override { Comment = hint; }
    void GetInfoText(std::string& text) override { text = ShortComment; }
    void SetInfoText(const std::string& text) override;

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    void Changed() { Notify(this, cfValue, true); }

    uint8_t CoordinateProjection = 2;
    bool AlignProjection = false;
    int32_t ViewLeft = -1;
    int32_t ViewTop = -1;
    int32_t ViewWidth = -1;
    int32_t ViewHeight = -1;
    std::string Comment;
    std::string ShortComment;
    int32_t AnimationTime = 5000;
    int32_t AnimationDelay = 0;
    bool AnimationDecelerate = true;
    int32_t FrameCount = 0;
    double PathLength = 0;
};

class TB8GotoFolder : public TB8AbsGotoFolder {
    QC_DECLARE_CLASS(TB8GotoFolder)
public:
    enum { piComment = 3, piShortComment, PropertyCountOfGotoFolder };
    using TB8AbsGotoFolder::TB8AbsGotoFolder;

    // Its own flag when set, else that of the nearest folder above it.
    bool IsUserFolder() const override;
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

class TB8GotoRoot : public B8BaseRoot {
    QC_DECLARE_CLASS(TB8GotoRoot)
public:
    TB8GotoRoot(TQC* parent, int32_t id, const std::string& name);

    // The folder flagged as the user's (looked up, so that a deleted folder
    // leaves nothing dangling).
    TB8GotoFolder* GetUserFolderItem() const;
    // The first direct child folder named "My Saved Locations" (case
    // ignored), else a new one with the standard comment; flagged as the
    // user's folder.
    TB8GotoFolder* EnsureUserFolder();
    void AfterLoad(bool failed) override;

    // Replaces every folder but the user's by the folders of an installed
    // file, in file order before the user's folder. False when the file is
    // missing, unreadable or holds nothing but a user folder.
    static bool ImportFromFile(TB8GotoRoot* root, const std::string& fileName);
};
