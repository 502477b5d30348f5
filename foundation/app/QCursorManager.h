#pragma once
// The cursor stack over the screen's cursor. The window layer shows the
// cursor: it installs the screen hook (and the loader that puts cursor images
// into the screen's cursor table); without them the manager only keeps the
// number, so that the layers below the windows can run and be tested alone.
#include <functional>
#include <string>
#include <vector>

// Screen-cursor numbers of the platform.
constexpr int crDefault = 0;
constexpr int crHourGlass = -11;
constexpr int crAppStart = -19; // busy, the pointer still usable

class TQCursorManager {
public:
    using CreateFn = TQCursorManager* (*)();

    // Request 0 gives the instance or none, 1 creates it through create when
    // there is none, 2 forgets it; any other request raises.
    static TQCursorManager* AccessInstance(int request, CreateFn create = nullptr);
    static TQCursorManager* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    TQCursorManager();
    virtual ~TQCursorManager();
    TQCursorManager(const TQCursorManager&) = delete;
    TQCursorManager& operator=(const TQCursorManager&) = delete;

    void PushCursor(int cursor);
    void PopCursor();     // the most recently saved cursor; the default one when none is saved
    void ResetCursors();  // empties the stack and shows the default cursor
    // Loads the cursors the program asks for into the screen's cursor table.
    virtual void RegisterCursors();
    const std::vector<std::string>& Stack() const { return stack_; }

    // The map cursors of the base: resource name and screen-cursor number.
    struct CursorResource {
        const char* name;
        int number;
    };
    static const std::vector<CursorResource>& MapCursors();

    // The screen: what it shows now, and the hooks of the window layer.
    static int ScreenCursor();
    static void SetScreenCursor(int cursor);
    static void SetScreenHook(std::function<void(int cursor)> hook);
    static void SetCursorLoader(std::function<void(const std::string& resource, int number)> loader);

protected:
    static void LoadCursor(const std::string& resource, int number);

private:
    std::vector<std::string> stack_; // saved cursor numbers as decimal texts, the most recent last
};
