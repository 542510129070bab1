// LuxaraDRT: the add-on's own tone mapper. It takes the game's grading out of the LUT as an SDR
// difference, expands the graded SDR picture back to scene range, tone maps it to the user's peak
// and gives the brightest, most saturated parts the colours of the Vanilla+ look.
//
// Besides the scales of tone_map_context.hlsli it works in "SDR linear" (the SDR picture's
// linear light, 1.0 = SDR white) and "relative" (1.0 = the game brightness, gamma-corrected when
// the option is on).
#ifndef LUXARA_LUXARA_DRT_HLSLI
#define LUXARA_LUXARA_DRT_HLSLI

#include "aces.hlsli"
#include "grade.hlsli"
#include "lut_grading.hlsli"
#include "perceptual.hlsli"
#include "sdr_reference.hlsli"
#include "tone_map_cb.hlsli"
#include "tone_map_context.hlsli"
#include "tone_map_switches.hlsli"
#include "transfer.hlsli"
#include "vanilla_plus.hlsli"

// The LUT sample with the builders' shadow lift taken out again, given the ungraded curve value.
float3 UndoLutShadowLift(float3 lut, float3 lutCurve) {
  const float ungraded = dot(min(lutCurve, 1.0f), Y709_EFFECTS);
  const float lifted = dot(lut, Y709_EFFECTS);
  const float w = 1.0f - Smoothstep(saturate((ungraded - 0.3f) * 10.000001f));
  if (!(lifted > 0.0f && w > 0.0f)) {
    return lut;
  }
  const float graded = UndoShadowLiftLuminance(lifted, ungraded);
  return lut * (1.0f + (graded / lifted - 1.0f) * w);
}

// Chroma of `graded` brought towards the scene's own chroma `scene` where the graded colour is
// bright, keeping the graded intensity; both in ICtCp.
float3 BlendIctcpChroma(float3 graded, float3 scene) {
  const float3 g = Bt709ToIctcp(graded);
  const float2 ag = g.yz;
  const float2 ac = Bt709ToIctcp(scene).yz;
  const float cg = length(ag);
  const float cc = length(ac);
  const float k1 = clamp(DivideOr(cg, cc, 1.0f), 0.5f, 1.0f);
  const float w3 = saturate(Luminance709(graded) * 2.7777777f);
  const float2 a1 = lerp(ag, k1 * ac, w3);
  const float2 a2 = lerp(a1, DivideOr(length(a1), cg, 1.0f) * ag, 0.5f);
  const float2 a3 = lerp(DivideOr(length(a2), cc, 1.0f) * ac, a2, w3);
  const float2 a4 = lerp(cc / max(length(a3), 0.004f) * a3, a3, w3);
  return IctcpToBt709(float3(g.x, a4));
}

// The graded SDR colour G of a pixel of scene luminance y > SDR_TANGENT_GREY, with its highlights
// recoloured towards `vanillaPlus` (the Vanilla+ colour in the same encoding as G); `sdrGrey` is
// the SDR picture's luminance of a grey of luminance y.
float3 HighlightColours(float3 cs, float3 graded, float y, float sdrGrey, float3 vanillaPlus) {
  const float rho = sdrGrey / SdrTangent(y);
  const float w1 = saturate((0.65f - rho) * 4.0f) * (1.0f - rho);
  const float r0 = Luminance709(graded) / y;
  const float3 c2 = max(cs, 0.0f) * (saturate(50.0f * y) * (1.0f - r0) + r0);
  const float3 h = lerp(graded, BlendIctcpChroma(graded, c2), w1);

  const float3 h2 = vanillaPlus * DivideOr(Luminance709(h), Luminance709(vanillaPlus), 1.0f);
  const float delta = length(Bt709ToIctcp(h2).yz - Bt709ToIctcp(h).yz);
  const float w2 = max(saturate((0.65f - rho) * 4.0f),
                       saturate((y - 0.5f) * 2.0f) * saturate((delta - 0.02f) * 33.333336f));
  return lerp(h, h2, w2);
}

// Expands the recoloured SDR picture R1 back to scene range along the SDR curve's tangent;
// `sdrLinear` is the ungraded SDR picture in linear light.
float3 ExpandToScene(float3 r1, float3 sdrLinear, float y, float sdrGrey) {
  const float u = y > SDR_TANGENT_GREY ? max(SdrTangent(y) / sdrGrey, 1.0f) : 1.0f;
  const float ya = Luminance709(u * sdrLinear);
  const float yb = Luminance709(sdrLinear);
  const float yr = Luminance709(r1);
  const float q = ya < yb ? ya / yb : (yr > 0.0f ? (max(0.0f, ya - yb) + yr) / yr : 0.0f);
  // q >= 0, so R2 is R1 times a non-negative factor: keeping R1's OKLab hue at R2's lightness
  // and chroma gives R2 itself, and only the gamut clamp remains.
  return ClampAp1(r1 * (saturate(ya) * (q - 1.0f) + 1.0f));
}

// Where the highlight step sends luminance 100 (9.117787 = log2(100 / 0.18)).
float WhiteClip() {
  if (!HighlightsOn()) {
    return 100.0f;
  }
  const float highlights = HighlightsSetting();
  const bool raise = highlights > 1.0f;
  const float v = exp2(9.117787f * (raise ? highlights : 2.0f - highlights));
  if (raise) {
    return 0.18f * v;
  }
  return 0.18f * v == 0.0f ? 100.0f : 55555.555f / v;
}

// Maps luminance y >= 0 with white clip m to at most the peak ratio p (both curves send m to p).
// Written so that no luminance overflows: Reinhard squares y, so y is taken at most at
// ROLL_OFF_MAX, far above any white clip (m stays below 2e10 at every setting), where the curve
// is already past m and the min answers m; Velvane is divided through by y and m.
static const float ROLL_OFF_MAX = 1e15f;

float RollOff(float y, float m, float p) {
  if (ReinhardRollOff()) {
    const float x = min(y, ROLL_OFF_MAX);
    const float linearTerm = (0.18f * m * m - 0.0324f * p) * x;
    const float m2 = 0.18f * m * m * (p - 0.18f);
    return min(p * (0.18f * x * x * (p - 0.18f) + linearTerm) / (m2 + linearTerm), m);
  }
  // y p m / sqrt(y^2 (m^2 - p^2) + m^2 p^2); y = 0 gives p / sqrt(infinity) = 0.
  const float pOverM = p / m;
  const float pOverY = p / y;
  return p / sqrt(1.0f - pOverM * pOverM + pOverY * pOverY);
}

// The OKLab chroma factor of the blowout, highlight-saturation and saturation settings at
// BT.2020 luminance y0.
float ChromaFactor(float y0) {
  float f = injectedData.colorGradeSaturation;
  if (BlowoutOn()) {
    f *= 1.0f - saturate(Pow(y0 * 0.01f, 1.0f - injectedData.colorGradeBlowout));
  }
  const float highlightSaturation = injectedData.colorGradeHighlightSaturation;
  if (HighlightSaturationOn()) {
    const float z = Pow(1.0f - saturate(y0 * 0.01f), 100.0f * abs(highlightSaturation - 1.0f));
    f *= highlightSaturation > 1.0f ? 2.0f - z : z;
  }
  return f;
}

// What LuxaraDRT takes from its settings that is the same for the whole dispatch, worked out in
// one place.
struct LuxaraDrtSettings {
  bool gammaCorrected;
  float gamma;  // the gamma correction's exponent
  float peak;   // the user's peak relative to the game brightness, in the gamma-corrected scale
};

LuxaraDrtSettings LuxaraDrtSettingsOf() {
  LuxaraDrtSettings s;
  s.gammaCorrected = GammaCorrectionOn();
  s.gamma = GammaCorrectionExponent(injectedData.gammaCorrection);
  s.peak = injectedData.peakWhiteNits / injectedData.gameWhiteNits;
  if (s.gammaCorrected) {
    s.peak = SrgbDecode(Pow(s.peak, 1.0f / s.gamma));
  }
  return s;
}

// The LuxaraDRT tone curve of the graded scene Pc (1.0 = diffuse white) relative to diffuse white,
// with the peak ratio `peak` in the same scale.
float3 LuxaraDrtToneCurve(float3 pc, float peak) {
  const float y0 = dot(mul(BT709_TO_BT2020, pc), Y2020);
  const float y = y0 * injectedData.colorGradeExposure;
  // Toned as it is, or along the toe's line below it (grade.hlsli).
  const float yToe = GradeToeLuminance(y);
  float toned = ApplyShadows(ApplyHighlights(yToe, yToe / 0.18f));
  float whiteClip = ApplyShadows(WhiteClip());
  if (ContrastOn()) {
    const float contrast = injectedData.colorGradeContrast;
    toned = 0.18f * Pow(toned / 0.18f, contrast);
    whiteClip = 0.18f * Pow(whiteClip / 0.18f, contrast);
  }
  const float rolled = RollOff(toned * (y / yToe), max(whiteClip, peak), peak);
  // Scaling the BT.2020 colour and converting back is scaling Pc; its OKLab hue is Pc's own.
  return KeepHueOfScaled(pc, y0 > 0.0f ? rolled / y0 : 1.0f, ChromaFactor(y0));
}

// The graded and the ungraded SDR pictures of a looked-up scene colour, SDR linear: the game's
// grading, as a difference to the ungraded curve, moved onto the SDR picture.
struct SdrPictures {
  float3 graded;
  float3 ungraded;
};

SdrPictures SdrPicturesOf(SceneLookup look) {
  const float3 sdrLinear = AcesSdrOdtLinear(look.rrt);
  const float3 gradingEncoded =
      UndoLutShadowLift(look.lutEncoded, look.lutCurveEncoded) - look.lutCurveEncoded;
  SdrPictures sdr;
  sdr.graded = SrgbDecode(saturate(gradingEncoded + MonCurveEncode(sdrLinear)));
  sdr.ungraded = SrgbDecodeOfMonCurve(sdrLinear);
  return sdr;
}

// An encoded Vanilla+ colour relative to 300 nits, in the encoding of the gamma-corrected DRT
// result.
float3 VanillaPlusRelative(float3 encoded) {
  return Pow(encoded, toneMapCB.outputGamma);
}

// The LuxaraDRT result of scene-linear cs in the game's output encoding, from its look-ups, its
// encoded Vanilla+ colour (read only with Vanilla+ highlight colours) and the encoded Vanilla+
// colour of its graded colour (read only when the SDR-colour share is above 0).
float3 LuxaraDrtOutput(float3 cs, SceneLookup look, float3 vanillaPlus, float3 gradedVanillaPlus,
                       ToneMapContext ctx) {
  const SdrPictures sdr = SdrPicturesOf(look);
  const float y = Luminance709(max(cs, 0.0f));
  // One grey serves the highlight colours and the expansion: the look-up's.
  const float sdrGrey = max(SdrLuminanceOfGreyRrt(look.greyRrt), 1e-06f);
  const LuxaraDrtSettings settings = LuxaraDrtSettingsOf();

  float3 recoloured = sdr.graded;
  if (VanillaPlusHighlightColoursOn() && y > SDR_TANGENT_GREY) {
    // The relative value is e^outputGamma (VanillaPlusRelative); with gamma correction on it is
    // uncorrected, SrgbDecode((e^outputGamma)^(1 / gamma)), so one power per channel serves both.
    const float exponent =
        toneMapCB.outputGamma / (settings.gammaCorrected ? settings.gamma : 1.0f);
    float3 vanillaPlusSdrLinear = Pow(vanillaPlus, exponent);
    if (settings.gammaCorrected) {
      vanillaPlusSdrLinear = SrgbDecode(vanillaPlusSdrLinear);
    }
    recoloured = HighlightColours(cs, sdr.graded, y, sdrGrey, vanillaPlusSdrLinear);
  }

  float3 relative =
      LuxaraDrtToneCurve(ExpandToScene(recoloured, sdr.ungraded, y, sdrGrey), settings.peak);
  if (settings.gammaCorrected) {
    relative = GammaCorrect(relative, settings.gamma);
  }
  if (VanillaPlusColourShareOn()) {
    const float share = injectedData.vanillaPlusColorShare;
    const float3 v = VanillaPlusRelative(gradedVanillaPlus);
    relative = lerp(relative, v * DivideOr(Luminance709(relative), Luminance709(v), 1.0f), share);
  }
  const float3 nits =
      PeakClamp(max(injectedData.gameWhiteNits * relative, 0.0f), injectedData.peakWhiteNits);
  return Pow(nits / toneMapCB.outputNits, 1.0f / toneMapCB.outputGamma);
}

#endif
