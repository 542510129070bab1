// AnalysisReduceProgram: the presented frame reduced to the analysis figures. Each group of
// 16 x 16 pixels writes its brightest channel, the sums of the brightest channel and of the
// luminance, and its count of pixels above peak to a slot of its own; the luminance histogram is
// gathered in group memory and added to the buffer's bins. The CPU sums the slots.
#include "analysis_common.hlsli"

// Words 0..63: histogram bins; then four words per group (analysis_frame.h, AnalysisGroupSlot).
RWByteAddressBuffer figures : register(u1);

static const uint GROUP_SIZE = 16;
static const uint GROUP_THREADS = GROUP_SIZE * GROUP_SIZE;

groupshared float sharedMax[GROUP_THREADS];
groupshared float sharedSumMax[GROUP_THREADS];
groupshared float sharedSumLuminance[GROUP_THREADS];
groupshared uint sharedAbove[GROUP_THREADS];
groupshared uint sharedBins[ANALYSIS_HISTOGRAM_BINS];

uint BinOf(float luminance) {
  const float t = (log10(max(luminance, 1e-6f)) - ANALYSIS_LOW_LOG10) /
                  (ANALYSIS_HIGH_LOG10 - ANALYSIS_LOW_LOG10);
  return uint(clamp(t * float(ANALYSIS_HISTOGRAM_BINS), 0.0f, float(ANALYSIS_HISTOGRAM_BINS - 1)));
}

[numthreads(GROUP_SIZE, GROUP_SIZE, 1)] void main(uint3 pixel : SV_DispatchThreadID,
                                                  uint3 group : SV_GroupID,
                                                  uint index : SV_GroupIndex) {
  if (index < ANALYSIS_HISTOGRAM_BINS) {
    sharedBins[index] = 0;
  }
  GroupMemoryBarrierWithGroupSync();
  const bool inside = pixel.x < analysis.width && pixel.y < analysis.height;
  float brightest = 0.0f;
  float luminance = 0.0f;
  if (inside) {
    const float3 nits = max(DecodeNits(backBuffer[pixel.xy].rgb), 0.0f);
    brightest = max(nits.r, max(nits.g, nits.b));
    luminance = LuminanceOf(nits);
    InterlockedAdd(sharedBins[BinOf(luminance)], 1u);
  }
  sharedMax[index] = brightest;
  sharedSumMax[index] = brightest;
  sharedSumLuminance[index] = luminance;
  sharedAbove[index] = inside && brightest > analysis.peakNits ? 1u : 0u;
  GroupMemoryBarrierWithGroupSync();
  for (uint stride = GROUP_THREADS / 2; stride > 0; stride >>= 1) {
    if (index < stride) {
      sharedMax[index] = max(sharedMax[index], sharedMax[index + stride]);
      sharedSumMax[index] += sharedSumMax[index + stride];
      sharedSumLuminance[index] += sharedSumLuminance[index + stride];
      sharedAbove[index] += sharedAbove[index + stride];
    }
    GroupMemoryBarrierWithGroupSync();
  }
  if (index < ANALYSIS_HISTOGRAM_BINS && sharedBins[index] != 0) {
    figures.InterlockedAdd(index * 4, sharedBins[index]);
  }
  if (index == 0) {
    const uint slot = (ANALYSIS_HISTOGRAM_BINS + (group.y * analysis.groupsX + group.x) * 4) * 4;
    figures.Store4(slot, uint4(asuint(sharedMax[0]), asuint(sharedSumMax[0]),
                               asuint(sharedSumLuminance[0]), sharedAbove[0]));
  }
}
