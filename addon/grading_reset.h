// One-click actions that set many rows at once: the three buttons of "Color Grading Templates"
// and what happens when the user switches the preset selector to "Off". They only change current
// values; saving is the overlay's business.
#pragma once

namespace luxara::starbolt {

// "Reset All": every resettable preset row back to its default.
void ResetAll();

// "Match SDR": Reset All with the three brightness rows kept, highlights fading to white as in
// the game's SDR picture.
void MatchSdr();

// "Match HDR": Reset All with the three brightness rows kept, and the Vanilla+ tone mapper.
void MatchHdr();

// Preset "Off": the game's own picture passes through untouched; the brightness rows keep their
// values so that switching back to a preset does not jump.
void ApplyPresetOff();

}  // namespace luxara::starbolt
