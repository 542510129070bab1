// Perceptual spaces the tone mapper moves colour in: OKLab for hue and chroma, ICtCp (BT.2100)
// for the highlight-colour blend, and the AP1 gamut clamp.
#ifndef LUXARA_PERCEPTUAL_HLSLI
#define LUXARA_PERCEPTUAL_HLSLI

#include "math.hlsli"
#include "matrices.hlsli"
#include "transfer.hlsli"

static const float3x3 BT709_TO_OKLAB_LMS = float3x3(  //
    0.4122214708f, 0.5363325363f, 0.0514459929f,      //
    0.2119034982f, 0.6806995451f, 0.1073969566f,      //
    0.0883024619f, 0.2817188376f, 0.6299787005f);

static const float3x3 OKLAB_LMS_TO_LAB = float3x3(  //
    0.2104542553f, 0.7936177850f, -0.0040720468f,   //
    1.9779984951f, -2.4285922050f, 0.4505937099f,   //
    0.0259040371f, 0.7827717662f, -0.8086757660f);

static const float3x3 LAB_TO_OKLAB_LMS = float3x3(  //
    1.0f, 0.3963377774f, 0.2158037573f,             //
    1.0f, -0.1055613458f, -0.0638541728f,           //
    1.0f, -0.0894841775f, -1.2914855480f);

static const float3x3 OKLAB_LMS_TO_BT709 = float3x3(  //
    4.0767416621f, -3.3077115913f, 0.2309699292f,     //
    -1.2684380046f, 2.6097574011f, -0.3413193965f,    //
    -0.0041960863f, -0.7034186147f, 1.7076147010f);

float3 SignedCubeRoot(float3 x) {
  return sign(x) * Pow(abs(x), 1.0f / 3.0f);
}
float SignedCubeRoot(float x) {
  return sign(x) * Pow(abs(x), 1.0f / 3.0f);
}

float3 Bt709ToOklab(float3 c) {
  return mul(OKLAB_LMS_TO_LAB, SignedCubeRoot(mul(BT709_TO_OKLAB_LMS, c)));
}

float3 OklabToBt709(float3 lab) {
  const float3 lms = mul(LAB_TO_OKLAB_LMS, lab);
  return mul(OKLAB_LMS_TO_BT709, lms * lms * lms);
}

// Lightness of `newColour`, hue of `reference` at the chroma of `newColour`, then the chroma
// multiplied by `chromaScale`.
float3 KeepHue(float3 newColour, float3 reference, float chromaScale) {
  const float3 labNew = Bt709ToOklab(newColour);
  const float3 labRef = Bt709ToOklab(reference);
  const float refChroma = length(labRef.yz);
  const float scale = DivideOr(length(labNew.yz), refChroma, 1.0f);
  return OklabToBt709(float3(labNew.x, labRef.yz * scale * chromaScale));
}

// KeepHue(c x scale, c, chromaScale) in one OKLab conversion: OKLab scales by the cube root of a
// colour's scale (its matrices are linear), so only the sign of L and the chroma factor differ.
float3 KeepHueOfScaled(float3 c, float scale, float chromaScale) {
  const float3 lab = Bt709ToOklab(c);
  const float root = SignedCubeRoot(scale);
  return OklabToBt709(float3(root * lab.x, abs(root) * chromaScale * lab.yz));
}

// Drops what lies outside the AP1 gamut.
float3 ClampAp1(float3 c) {
  return mul(AP1_TO_BT709, max(mul(BT709_TO_AP1, c), 0.0f));
}

// Linear BT.709 with 1.0 = 100 nits to (I, Ct, Cp).
float3 Bt709ToIctcp(float3 c) {
  const float3 lmsPq = PqEncodeUnbounded(mul(BT709_TO_LMS, c) * 0.01f);
  return float3(0.5f * (lmsPq.x + lmsPq.y), dot(lmsPq, float3(1.6136998f, -3.3233957f, 1.7096962f)),
                dot(lmsPq, float3(4.3780627f, -4.24554f, -0.13252258f)));
}

float3 IctcpToBt709(float3 ictcp) {
  const float3 lmsPq = float3(dot(ictcp, float3(1.0f, 0.00860647f, 0.11103353f)),
                              dot(ictcp, float3(1.0f, -0.00860647f, -0.11103353f)),
                              dot(ictcp, float3(1.0f, 0.5600463f, -0.3206319f)));
  return mul(LMS_TO_BT709, PqDecode(lmsPq) * 100.0f);
}

#endif
