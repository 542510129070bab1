// What the two analysis programs share: their root constants, the frame they read (a copy of the
// back buffer in the add-on's own texture, since a game's back buffer rarely allows a shader to
// read or write it), its decoding to BT.2020 nits and the heat-map colour ramp.
#ifndef LUXARA_ANALYSIS_COMMON_HLSLI
#define LUXARA_ANALYSIS_COMMON_HLSLI

#include "generated/injection_register.h"
#include "matrices.hlsli"
#include "transfer.hlsli"

// How the swap chain's back buffer holds light (analysis::Encoding in addon/analysis_frame.h).
static const uint ANALYSIS_ENCODING_PQ = 0;     // HDR10: PQ, BT.2020
static const uint ANALYSIS_ENCODING_SCRGB = 1;  // linear BT.709, 1.0 = 80 nits

// The view analysis_view.hlsl draws (the AnalysisView row's options).
static const uint ANALYSIS_VIEW_HEAT_MAP = 1;
static const uint ANALYSIS_VIEW_ABOVE_PEAK = 2;

// The histogram: ANALYSIS_HISTOGRAM_BINS bins of log10 luminance from 0.1 to 10000 nits, the
// first and last also taking what lies beyond. The same numbers as addon/analysis_frame.h.
static const uint ANALYSIS_HISTOGRAM_BINS = 64;
static const float ANALYSIS_LOW_LOG10 = -1.0f;
static const float ANALYSIS_HIGH_LOG10 = 4.0f;

struct AnalysisParams {
  uint width;
  uint height;
  uint encoding;
  uint view;
  float peakNits;
  uint tilesX;
  uint cursorX;  // 0xFFFFFFFF: no cursor over the frame
  uint cursorY;
};

// The programs' root constants sit where the injected block sits in the game's layouts, the
// one register Mesa's compiler lets push constants take.
#ifdef LUXARA_SPIRV
[[vk::push_constant]] cbuffer analysis_buffer {
  AnalysisParams analysis;
}
#else
cbuffer analysis_buffer : LUXARA_INJECTION_HLSL_REGISTER {
  AnalysisParams analysis;
}
#endif

Texture2D<float4> frame : register(t0);

static const float SCRGB_NITS = 80.0f;
static const float3 Y2020_WEIGHTS = float3(0.2627f, 0.6780f, 0.0593f);

// The back buffer's texel as linear BT.2020 nits.
float3 DecodeNits(float3 stored) {
  if (analysis.encoding == ANALYSIS_ENCODING_SCRGB) {
    return mul(BT709_TO_BT2020, stored * SCRGB_NITS);
  }
  return PqDecode(saturate(stored)) * 10000.0f;
}

// Linear BT.2020 nits as the back buffer stores them.
float3 EncodeNits(float3 nits2020) {
  if (analysis.encoding == ANALYSIS_ENCODING_SCRGB) {
    return mul(BT2020_TO_BT709, nits2020) / SCRGB_NITS;
  }
  return PqEncode(nits2020 * 0.0001f);
}

// Linear nits on the back buffer's own primaries (BT.2020 for PQ, BT.709 for scRGB) as stored.
float3 EncodeOwnPrimaries(float3 nits) {
  if (analysis.encoding == ANALYSIS_ENCODING_SCRGB) {
    return nits / SCRGB_NITS;
  }
  return PqEncode(nits * 0.0001f);
}

float LuminanceOf(float3 nits2020) {
  return dot(nits2020, Y2020_WEIGHTS);
}

// The heat map's colour for log10 of a luminance, as 8-bit sRGB codes over 255: the ramp of
// heat_ramp.h, rounded to whole codes as heat_colour.h rounds it on the CPU.
float3 HeatColour(float log10Nits) {
  const float3 stops[6] = {
#define LUXARA_HEAT_STOP(r, g, b) float3(r, g, b),
#include "heat_ramp.h"
#undef LUXARA_HEAT_STOP
  };
  const float t =
      clamp((log10Nits - ANALYSIS_LOW_LOG10) / (ANALYSIS_HIGH_LOG10 - ANALYSIS_LOW_LOG10) * 5.0f,
            0.0f, 5.0f);
  const uint i = min(uint(t), 4u);
  const float3 c = lerp(stops[i], stops[i + 1], t - float(i));
  return round(c * 255.0f) / 255.0f;
}

#endif  // LUXARA_ANALYSIS_COMMON_HLSLI
