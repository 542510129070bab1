// The constant block of the game's LUT builders (b2, four float4 rows, 64 bytes).
#ifndef LUXARA_MISC_CB_HLSLI
#define LUXARA_MISC_CB_HLSLI

struct MiscCB {
  float2 unused0;  // row 0
  float monochrome;
  float unused1;
  float4 lutWeights;   // row 1: weights of the grading LUTs t5, t6, t7, t8
  float lutPeakParam;  // row 2: the game's peak parameter k
  float lutNitsScale;  // divisor b of the game curve
  float lutToe;        // toe a of the game curve
  float unused2;
  float4 unused3;  // row 3
};

cbuffer MiscCBuffer : register(b2) {
  MiscCB miscCB;
}

#endif
