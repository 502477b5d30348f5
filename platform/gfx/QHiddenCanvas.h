#pragma once
// An off-screen bitmap that grows to the largest size ever asked for and
// shrinks only when an exact size is asked for.
#include <memory>

namespace platform {
class TBitmap32;
}

class TQHiddenCanvas {
public:
    TQHiddenCanvas();
    ~TQHiddenCanvas();
    TQHiddenCanvas(const TQHiddenCanvas&) = delete;
    TQHiddenCanvas& operator=(const TQHiddenCanvas&) = delete;

    void EnsureSize(int width, int height, bool exact);
    platform::TBitmap32& GetBitmap();

private:
    std::unique_ptr<platform::TBitmap32> bitmap_;
};
