#pragma once
// A short beep of a given pitch. The screen's bell has no pitch, so the
// frequency only reaches a hook (tests install one that records it).
#include <functional>

namespace platform {

void Beep(int frequencyHz, int durationMs);
// Replaces the bell; none puts the bell back.
void SetBeepHook(std::function<void(int frequencyHz, int durationMs)> hook);

} // namespace platform
