// AnalysisViewProgram: draws the chosen analysis view of the presented frame into a texture of
// the back buffer's format and encoding, which the add-on then copies into the back buffer.
// Heat Map: each pixel's luminance as a colour of the ramp, shown at graphics white. Above Peak:
// pixels whose brightest channel exceeds Peak Brightness in one colour, the rest of the frame
// dimmed. The ramp's and the marker's codes are shown on the swap
// chain's own primaries: a 10-bit PQ back buffer keeps each channel to within a code of the
// ramp that way, where a conversion between primaries would mix the rounding of all three.
#include "analysis_common.hlsli"

// The heat map's white: the BT.2408 graphics white, so the ramp looks as an SDR picture would.
static const float VIEW_WHITE_NITS = 203.0f;
static const float DIMMED_SHARE = 0.2f;
static const float3 ABOVE_PEAK_COLOUR = float3(1.0f, 0.0f, 1.0f);

RWTexture2D<float4> drawn : register(u0);

[numthreads(8, 8, 1)] void main(uint3 pixel : SV_DispatchThreadID) {
  if (pixel.x >= analysis.width || pixel.y >= analysis.height) {
    return;
  }
  const float3 nits = max(DecodeNits(frame.Load(int3(pixel.xy, 0)).rgb), 0.0f);
  float3 stored;
  if (analysis.view == ANALYSIS_VIEW_HEAT_MAP) {
    const float3 code = HeatColour(log10(max(LuminanceOf(nits), 1e-6f)));
    stored = EncodeOwnPrimaries(SrgbDecode(code) * VIEW_WHITE_NITS);
  } else if (max(nits.r, max(nits.g, nits.b)) > analysis.peakNits) {
    stored = EncodeOwnPrimaries(ABOVE_PEAK_COLOUR * VIEW_WHITE_NITS);
  } else {
    stored = EncodeNits(nits * DIMMED_SHARE);
  }
  drawn[pixel.xy] = float4(stored, 1.0f);
}
