// The block of 21 floats that carries the user's settings to the replacement GPU programs, the
// CPU model of the game's own HDR tone curve, and the row transforms that turn what a setting row
// shows into what the programs expect.
#pragma once

#include <cstddef>

#include "host/api.h"
#include "shaders/selector_codes.h"

namespace luxara::starbolt {

// Field order is shared with the HLSL constant buffer through one list, so the two layouts
// cannot drift apart. Every field is one aligned 32-bit store: the injection engine reads the
// block without the settings lock and sees the old or the new value of each field.
struct ShaderInjectData {
#define LUXARA_INJECT_FIELD(name) float name;
#include "shaders/inject_fields.h"
#undef LUXARA_INJECT_FIELD
};

// Index of each field in the block, in the same order.
enum class InjectField : size_t {
#define LUXARA_INJECT_FIELD(name) name,
#include "shaders/inject_fields.h"
#undef LUXARA_INJECT_FIELD
  count,
};

inline constexpr size_t kInjectFieldCount = static_cast<size_t>(InjectField::count);
static_assert(kInjectFieldCount == 21);
static_assert(sizeof(ShaderInjectData) == kInjectFieldCount * sizeof(float));
#define LUXARA_INJECT_FIELD(name)                                                                 \
  static_assert(                                                                                  \
      offsetof(ShaderInjectData, name) == static_cast<size_t>(InjectField::name) * sizeof(float), \
      "ShaderInjectData field out of place: " #name);
#include "shaders/inject_fields.h"
#undef LUXARA_INJECT_FIELD

// The block itself: static, all zeros until the settings module writes every bound row. Written
// by the settings and the present handler while render threads read it: every access goes
// through utils/shared_floats.h.
extern ShaderInjectData shaderInjection;

// The block as its 21 floats in order (the struct is standard layout, floats only).
inline float* InjectionFloats(ShaderInjectData& block) {
  return reinterpret_cast<float*>(&block);
}
inline const float* InjectionFloats(const ShaderInjectData& block) {
  return reinterpret_cast<const float*>(&block);
}

// A copy of the block as it stands, each field loaded atomically, for a reader that wants the
// whole block at once. The injection module's pushes read the block's floats through
// utils/shared_floats.h themselves.
ShaderInjectData ReadShaderInjection();

// The selector codes of shaders/selector_codes.h, typed.
inline constexpr float kToneMapVanilla = LUXARA_TONE_MAP_VANILLA;
inline constexpr float kToneMapLuxaraDrt = LUXARA_TONE_MAP_LUXARA_DRT;
inline constexpr float kToneMapVanillaPlus = LUXARA_TONE_MAP_VANILLA_PLUS;
inline constexpr float kRollOffReinhard = LUXARA_ROLL_OFF_REINHARD;
inline constexpr float kRollOffVelvane = LUXARA_ROLL_OFF_VELVANE;

// The game's HDR curve parameter k for a peak brightness in nits.
double GamePeakParameter(double peak_nits);

// Output nits of the game's HDR curve for scene value `scene` and curve parameter `k`.
double GameCurveNits(double scene, double k);

// What the game-brightness solve finds: the curve input that puts scene value 1.0 at the game
// brightness, and how far the highlights must be extended to reach the peak.
struct GamePeakSolution {
  float game_peak_input;
  float highlight_extension;
};
GamePeakSolution SolveGamePeak(double game_nits, double peak_nits);

// Row transforms (the rows' parse callables). Values are what the row shows; choice rows pass
// their option index.
float ParseToneMapType(float option);
float ParseRollOff(float option);
float ParseSdrColors(float percent);
// The two rows of the game-brightness solve: each solves gamePeakInput and highlightExtension
// with its own new value and the other row's current one (asked of the table), so whichever is
// written last, in any order, leaves the solution of both; each returns its value unchanged.
float ParsePeakNits(float nits);
float ParseGameNits(float nits);

// Whether the game outputs HDR (gameHdrOn is not 0). The presenting thread writes the field
// while the overlay thread reads it, so both go through relaxed atomic accesses.
bool IsGameHdrOn();

// 1.0 for the colour spaces in which the game outputs HDR, else 0.0.
float GameHdrOnFor(reshade::api::color_space space);

// Handler of the host's present event: sets gameHdrOn from the swap chain's colour space.
void OnPresent(reshade::api::command_queue* queue, reshade::api::swapchain* swapchain,
               const reshade::api::rect* source_rect, const reshade::api::rect* dest_rect,
               uint32_t dirty_rect_count, const reshade::api::rect* dirty_rects);

}  // namespace luxara::starbolt
