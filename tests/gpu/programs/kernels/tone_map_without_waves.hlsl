// ToneMapProgram as its DXIL build from Mesa's compiler reads it: the same source, with the
// per-dispatch context shared through group memory instead of wave operations.
#define LUXARA_NO_WAVE_OPS 1
#include "tone_map.hlsl"
