// ToneMapProgram: the game's final pass. Runs the lens and film chain, looks the scene up in the
// game's LUT, then keeps the game's result, re-targets it (Vanilla+) or tone maps it with
// LuxaraDRT, composites the UI at its own brightness, applies the game's final grading LUT and
// encodes PQ BT.2020.
#include "film_effects.hlsli"
#include "grade.hlsli"
#include "luxara_drt.hlsli"
#include "tone_map_context.hlsli"
#include "transfer.hlsli"
#include "vanilla_plus.hlsli"

Texture3D<float3> finalGradingLut : register(t12);
Texture2D<float4> uiTexture : register(t15);
RWTexture2D<float4> outputImage : register(u0);
RWTexture2D<float4> sceneImage : register(u1);

// k from the alpha of the LUT's first row, or 0 when the LUT carries none.
float DecodeLutScale() {
  uint bits = 0;
  for (uint x = 0; x < 16; ++x) {
    bits |= GameLutAlphaBits(gameLutTexture.Load(int4(x, 0, 0, 0)).a) << (2 * x);
  }
  return GameLutScaleFromBits(bits);
}

struct UiLayer {
  float3 rgb;  // premultiplied and masked to the viewport
  float alpha;
  float mask;
};

UiLayer ReadUiLayer(EffectSite site) {
  const float2 ndc =
      float2(toneMapCB.uiScale.x * toneMapCB.invOutputSize.x * (float(site.pixel.x) + 0.5f) +
                 toneMapCB.uiOffset.x,
             toneMapCB.uiScale.y * site.uv.y + toneMapCB.uiOffset.y);
  UiLayer ui;
  ui.mask = saturate((1.0f - max(abs(ndc.x), abs(ndc.y))) * 4096.0f);
  const float4 texel = uiTexture.SampleLevel(imageSampler, ndc * 0.5f + 0.5f, 0.0f);
  ui.rgb = texel.rgb * ui.mask;
  ui.alpha = texel.a;
  return ui;
}

// Whether the settings and the output ask for an add-on path; it then also needs a valid k.
bool AddOnPathRequested() {
  return GameHdrOn() && injectedData.toneMapType != TONE_MAP_VANILLA &&
         toneMapCB.outputGamma != 0.0f;
}

// A colour relative to 300 nits, from nits, in the encoding the gamma-corrected DRT result has.
float3 VanillaPlusRelative(float3 nits) {
  return Pow(nits / 300.0f, toneMapCB.outputGamma / 2.4f);
}

float3 LuxaraDrtScene(float3 cs, ToneMapContext ctx) {
  const float3 rrt = ClampedRrt(cs);
  const float3 lutCurve = Curve(rrt, ctx.curveKLut);
  const float3 lut = LutLookup(cs, ctx.lutScale);
  // The game's grading as a difference to the ungraded curve, moved onto the SDR picture.
  const float3 sdr = AcesSdrOdt(rrt);
  const float3 graded = SrgbDecode(saturate(UndoLutShadowLift(lut, lutCurve) - lutCurve + sdr));
  const float3 sdrLinear = SrgbDecode(saturate(sdr));
  const float y = Luminance709(max(cs, 0.0f));
  const bool gammaCorrected = injectedData.gammaCorrection != 0.0f;
  const float gamma = GammaCorrectionExponent(injectedData.gammaCorrection);

  float3 recoloured = graded;
  if (y > SDR_TANGENT_GREY && injectedData.highlightColors == 0.0f) {
    float3 vanillaPlus = VanillaPlusRelative(VanillaPlusNits(cs, lut, rrt, lutCurve, ctx));
    if (gammaCorrected) {
      vanillaPlus = GammaUncorrect(vanillaPlus, gamma);
    }
    recoloured = HighlightColours(cs, graded, y, vanillaPlus);
  }

  float3 t = LuxaraDrtToneCurve(ExpandToScene(recoloured, sdrLinear, y));
  if (gammaCorrected) {
    t = GammaCorrect(t, gamma);
  }
  const float share = injectedData.vanillaPlusColorShare;
  if (share > 0.0f) {
    const float3 v = VanillaPlusRelative(VanillaPlusNits(Grade(cs), ctx));
    t = lerp(t, v * DivideOr(Luminance709(t), Luminance709(v), 1.0f), share);
  }
  const float3 nits =
      PeakClamp(max(injectedData.gameWhiteNits * t, 0.0f), injectedData.peakWhiteNits);
  return Pow(nits / toneMapCB.outputNits, 1.0f / toneMapCB.outputGamma);
}

// The game's output encoding (linear light = value^outputGamma x outputNits) to PQ BT.2020.
float3 EncodeHdr(float3 c) {
  const float3 linear709 = Pow(max(c, 0.0f), toneMapCB.outputGamma);
  return PqEncode(mul(BT709_TO_BT2020_SHORT, linear709) * (toneMapCB.outputNits * 0.0001f));
}

// HLSL attributes and semantics are beyond the formatter.
// clang-format off
[numthreads(8, 8, 1)]
void main(uint3 threadId : SV_DispatchThreadID) {
  // clang-format on
  const EffectSite site = MakeEffectSite(threadId.xy);
  float3 cs = ApplyLensEffects(site);
  const UiLayer ui = ReadUiLayer(site);
  cs = ApplyVignette(cs, site.uv);
  if (toneMapCB.grainOn != 0.0f) {
    cs = ApplyFilmGrain(cs, site.uv);
  }
  cs = ApplyExposure(cs);

  const float lutOutputScale = toneMapCB.lutOutputScaleOn != 0.0f ? toneMapCB.lutOutputScale : 1.0f;
  float3 scene =
      gameLutTexture.SampleLevel(imageSampler, GameLutCoordinate(cs), 0.0f).rgb * lutOutputScale;
  float3 uiRgb = ui.rgb;
  if (AddOnPathRequested()) {
    const float lutScale = DecodeLutScale();
    if (lutScale != 0.0f) {
      const ToneMapContext ctx = MakeToneMapContext(lutScale);
      // Not a ?: operator: HLSL evaluates both of its operands.
      if (injectedData.toneMapType == TONE_MAP_LUXARA_DRT) {
        scene = LuxaraDrtScene(cs, ctx);
      } else {
        scene = VanillaPlusScene(VanillaPlusNits(Grade(cs), ctx));
      }
      uiRgb *= Pow(injectedData.uiWhiteNits / toneMapCB.outputNits, 1.0f / toneMapCB.outputGamma);
    }
  }

  float3 withUi = scene * ui.mask * (1.0f - ui.alpha) + uiRgb;
  float3 withoutUi = scene;
  const float finalLutStrength = toneMapCB.finalLutStrength;
  if (finalLutStrength != 0.0f) {
    // The grading LUT covers 0..1: grade the normalised colour and scale back.
    const float3 range = max(withUi, 1.0f);
    const float3 na = withUi / range;
    const float3 nb = withoutUi / range;
    const float3 t = finalGradingLut.SampleLevel(imageSampler, GradingLutCoordinate(na), 0.0f);
    withUi = (na + (t - na) * finalLutStrength) * range;
    withoutUi = (nb + (t - nb) * finalLutStrength) * range;
  }
  if (toneMapCB.outputGamma != 0.0f) {
    withUi = EncodeHdr(withUi);
    withoutUi = EncodeHdr(withoutUi);
  }
  outputImage[site.pixel] = float4(withUi, 1.0f);
  if (toneMapCB.sceneOutputOn != 0.0f) {
    sceneImage[site.pixel] = float4(withoutUi, 1.0f);
  }
}
