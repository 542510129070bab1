// AnalysisViewProgram: draws the chosen analysis view over the presented frame, in the back
// buffer's own encoding. Heat Map: each pixel's luminance as a colour of the ramp, shown at
// graphics white. Above Peak: pixels whose brightest channel exceeds Peak Brightness in one
// colour, the rest of the frame dimmed.
#include "analysis_common.hlsli"

// The heat map's white: the BT.2408 graphics white, so the ramp looks as an SDR picture would.
static const float VIEW_WHITE_NITS = 203.0f;
static const float DIMMED_SHARE = 0.2f;
static const float3 ABOVE_PEAK_COLOUR = float3(1.0f, 0.0f, 1.0f);

[numthreads(8, 8, 1)] void main(uint3 pixel : SV_DispatchThreadID) {
  if (pixel.x >= analysis.width || pixel.y >= analysis.height) {
    return;
  }
  const float3 nits = max(DecodeNits(backBuffer[pixel.xy].rgb), 0.0f);
  float3 shown;
  if (analysis.view == ANALYSIS_VIEW_HEAT_MAP) {
    const float3 code = HeatColour(log10(max(LuminanceOf(nits), 1e-6f)));
    shown = mul(BT709_TO_BT2020, SrgbDecode(code) * VIEW_WHITE_NITS);
  } else {
    const bool above = max(nits.r, max(nits.g, nits.b)) > analysis.peakNits;
    shown = above ? mul(BT709_TO_BT2020, ABOVE_PEAK_COLOUR * VIEW_WHITE_NITS) : nits * DIMMED_SHARE;
  }
  backBuffer[pixel.xy] = float4(EncodeNits(shown), 1.0f);
}
