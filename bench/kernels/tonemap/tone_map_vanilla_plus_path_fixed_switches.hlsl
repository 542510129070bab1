// ToneMapProgram with the Vanilla+ path and the bench's other switches fixed at build time: what
// a GPU that skips a branch no thread of a wave takes pays for that path with those settings.
// The add-on ships only the build that tests them per dispatch.
#include "selector_codes.h"
#define LUXARA_TONE_MAP_PATH LUXARA_TONE_MAP_VANILLA_PLUS
#include "fixed_switches.hlsli"
#include "tone_map.hlsl"
