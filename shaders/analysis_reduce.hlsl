// AnalysisReduceProgram: the presented frame reduced to the analysis figures. Each thread walks
// one tile of 16 x 16 pixels and writes the tile's brightest channel, its sums of the brightest
// channel and of the luminance, and its count of pixels above peak to a slot of its own; the CPU
// sums the slots. Each thread counts its tile's luminance histogram in its own array and adds
// the bins it filled to the buffer's at the end. No thread waits for another, and atomics are
// few: on a CPU rasteriser such as lavapipe a group barrier, or an atomic per run of pixels,
// costs more than the whole walk.
#include "analysis_common.hlsli"

// Words 0..63: histogram bins; 64..67: the nits of the pixel under the cursor and 1 once
// written; then four words per tile (analysis_frame.h).
RWByteAddressBuffer figures : register(u1);

static const uint CURSOR_WORD = ANALYSIS_HISTOGRAM_BINS;
static const uint SLOTS_WORD = CURSOR_WORD + 4;

static const uint TILE_SIZE = 16;

uint BinOf(float luminance) {
  const float t = (log10(max(luminance, 1e-6f)) - ANALYSIS_LOW_LOG10) /
                  (ANALYSIS_HIGH_LOG10 - ANALYSIS_LOW_LOG10);
  return uint(clamp(t * float(ANALYSIS_HISTOGRAM_BINS), 0.0f, float(ANALYSIS_HISTOGRAM_BINS - 1)));
}

[numthreads(8, 8, 1)] void main(uint3 tile : SV_DispatchThreadID) {
  const uint2 origin = tile.xy * TILE_SIZE;
  if (tile.x >= analysis.tilesX || origin.y >= analysis.height) {
    return;
  }
  const uint2 end = min(origin + TILE_SIZE, uint2(analysis.width, analysis.height));
  float brightest = 0.0f;
  float sumBrightest = 0.0f;
  float sumLuminance = 0.0f;
  uint above = 0;
  uint bins[ANALYSIS_HISTOGRAM_BINS];
  for (uint i = 0; i < ANALYSIS_HISTOGRAM_BINS; ++i) {
    bins[i] = 0;
  }
  for (uint y = origin.y; y < end.y; ++y) {
    for (uint x = origin.x; x < end.x; ++x) {
      const float3 nits = max(DecodeNits(frame.Load(int3(x, y, 0)).rgb), 0.0f);
      const float channel = max(nits.r, max(nits.g, nits.b));
      const float luminance = LuminanceOf(nits);
      if (x == analysis.cursorX && y == analysis.cursorY) {
        figures.Store4(CURSOR_WORD * 4, uint4(asuint(nits), 1u));
      }
      brightest = max(brightest, channel);
      sumBrightest += channel;
      sumLuminance += luminance;
      above += channel > analysis.peakNits ? 1u : 0u;
      ++bins[BinOf(luminance)];
    }
  }
  for (uint bin = 0; bin < ANALYSIS_HISTOGRAM_BINS; ++bin) {
    if (bins[bin] != 0) {
      figures.InterlockedAdd(bin * 4, bins[bin]);
    }
  }
  const uint slot = (SLOTS_WORD + (tile.y * analysis.tilesX + tile.x) * 4) * 4;
  figures.Store4(slot, uint4(asuint(brightest), asuint(sumBrightest), asuint(sumLuminance), above));
}
