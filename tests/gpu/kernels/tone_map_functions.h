// Numbers of the tone-map functions the tone-map test kernel evaluates, shared by the kernel
// (HLSL) and the tests (C++). Cases have the layout of colour_functions.h; the injected block is
// the kernel's push constants.
#ifndef LUXARA_TESTS_TONE_MAP_FUNCTIONS_H
#define LUXARA_TESTS_TONE_MAP_FUNCTIONS_H

#define LUXARA_FN_HIGHLIGHT_EXTENSION 0  // (factor, base nits, target nits) at y = x, k = p0
#define LUXARA_FN_PEAK_CLAMP 1           // PeakClamp(xyz, p0)
#define LUXARA_FN_GAME_WHITE_NITS 2      // (300 x gameWhite, 300 x userWhite) for k = p0

#endif
