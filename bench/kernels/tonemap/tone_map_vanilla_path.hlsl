// ToneMapProgram with the Vanilla path fixed at build time: what a GPU that skips a branch no
// thread takes pays for that path. The add-on ships only the build that selects per dispatch.
#include "selector_codes.h"
#define LUXARA_TONE_MAP_PATH LUXARA_TONE_MAP_VANILLA
#include "tone_map.hlsl"
