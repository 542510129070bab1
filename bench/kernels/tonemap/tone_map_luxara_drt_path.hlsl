// ToneMapProgram with only the LuxaraDRT path fixed at build time; its other switches are tested
// per dispatch as in the shipped program, so lavapipe still pays for every block they turn off.
// tone_map_*_path_fixed_switches.hlsl fixes those too.
#include "selector_codes.h"
#define LUXARA_TONE_MAP_PATH LUXARA_TONE_MAP_LUXARA_DRT
#include "tone_map.hlsl"
