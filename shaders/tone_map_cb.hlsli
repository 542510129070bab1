// The game's constant block of its lens-effects and tone-map passes (b2, 192 bytes), with the
// members these programs read named and the rest kept as padding so the offsets stay the game's.
#ifndef LUXARA_TONE_MAP_CB_HLSLI
#define LUXARA_TONE_MAP_CB_HLSLI

struct ToneMapCB {
  float2 invOutputSize;  // row 0
  int mirrorWidth;
  int unused0;
  int2 pixelOffset;  // row 1
  int2 unused1;
  float grainScale;  // row 2
  float grainStrength;
  float grainPhase;
  float aspectScale;
  float exposureScale;  // row 3
  float vignetteScaleX;
  float vignetteScaleY;
  float vignetteRadius;
  float filterWeightCentre;  // row 4
  float filterWeightEdge;
  float filterWeightCorner;
  float outputGamma;
  float unused2;  // row 5
  float caStrength;
  float caRadialScale;
  float caRadialOffset;
  float2 uiScale;  // row 6
  float2 uiOffset;
  float finalLutStrength;  // row 7
  float sCurveStrength;
  float lutOutputScale;
  float lutOutputScaleOn;
  float outputNits;  // row 8
  float unused3;
  float unused4;
  float unused5;
  float unused6;  // row 9
  int unused7;
  float2 flareOffset;
  float unused8;  // row 10
  float bloomOn;
  float grainOn;
  float filterOn;
  float caOn;  // row 11
  float flareOn;
  float sceneOutputOn;
  float unused9;
};

cbuffer ToneMapCBuffer : register(b2) {
  ToneMapCB toneMapCB;
}

#endif
