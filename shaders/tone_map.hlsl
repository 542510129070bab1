// ToneMapProgram: the game's final pass. Runs the lens and film chain, looks the scene up in the
// game's LUT, then keeps the game's result, re-targets it (Vanilla+) or tone maps it with
// LuxaraDRT, composites the UI at its own brightness, applies the game's final grading LUT and
// encodes PQ BT.2020.
#include "film_effects.hlsli"
#include "grade.hlsli"
#include "luxara_drt.hlsli"
#include "tone_map_context.hlsli"
#include "tone_map_switches.hlsli"
#include "transfer.hlsli"
#include "vanilla_plus.hlsli"

Texture3D<float3> finalGradingLut : register(t12);
Texture2D<float4> uiTexture : register(t15);
RWTexture2D<float4> outputImage : register(u0);
RWTexture2D<float4> sceneImage : register(u1);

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

// The tone mapper of this dispatch. The bench builds the program with LUXARA_TONE_MAP_PATH set
// to one selector value to measure each path alone; the add-on embeds the selecting build.
float ToneMapper() {
#ifdef LUXARA_TONE_MAP_PATH
  return LUXARA_TONE_MAP_PATH;
#else
  return injectedData.toneMapType;
#endif
}

// Whether the settings and the output ask for an add-on path; it then also needs a valid k.
bool AddOnPathRequested() {
  return GameHdrOn() && ToneMapper() != LUXARA_TONE_MAP_VANILLA && toneMapCB.outputGamma != 0.0f;
}

// The add-on path of this dispatch: whether one runs, which, and what it reads besides the pixel.
struct AddOnPath {
  bool on;
  bool luxaraDrt;
  ToneMapContext ctx;
};

// Every thread of the group must call this (the context's sharing), with its SV_GroupIndex.
AddOnPath ChooseAddOnPath(uint groupIndex) {
  AddOnPath path;
  path.on = false;
  path.luxaraDrt = ToneMapper() == LUXARA_TONE_MAP_LUXARA_DRT;
  path.ctx = (ToneMapContext)0;
  if (AddOnPathRequested()) {
    path.ctx = ShareToneMapContext(groupIndex);
    path.on = path.ctx.lutScale != 0.0f;
  }
  return path;
}

// The scene-linear colour the path tone maps: Vanilla+ re-targets the graded scene, LuxaraDRT
// the scene itself (it grades in its own tone curve).
float3 ToneMappedColour(float3 cs, float3 graded, AddOnPath path) {
  return path.luxaraDrt ? cs : graded;
}

// The add-on path's result for scene-linear cs in the game's output encoding, given its graded
// colour and the LUT sample at its ToneMappedColour. The Vanilla+ colour of the tone-mapped
// colour is the Vanilla+ result and LuxaraDRT's highlight colours, evaluated once.
float3 AddOnOutput(float3 cs, float3 graded, float3 lutSample, AddOnPath path) {
  const ToneMapContext ctx = path.ctx;
  const SceneLookup look = LookUp(ToneMappedColour(cs, graded, path), lutSample, ctx);
  float3 vanillaPlus = float3(0.0f, 0.0f, 0.0f);
  if (!path.luxaraDrt || VanillaPlusHighlightColoursOn()) {
    vanillaPlus = VanillaPlusEncoded(look, ctx);
  }
  // Not a ?: operator: HLSL evaluates both of its operands.
  if (!path.luxaraDrt) {
    return VanillaPlusOutput(vanillaPlus);
  }
  float3 gradedVanillaPlus = float3(0.0f, 0.0f, 0.0f);
  if (VanillaPlusColourShareOn()) {
    // With the grade neutral, the graded colour is cs, whose Vanilla+ colour is at hand unless
    // the highlight colours are the SDR ones.
    if (GradeOn() || !VanillaPlusHighlightColoursOn()) {
      gradedVanillaPlus = VanillaPlusEncoded(LookUp(graded, ctx), ctx);
    } else {
      gradedVanillaPlus = vanillaPlus;
    }
  }
  return LuxaraDrtOutput(cs, look, vanillaPlus, gradedVanillaPlus, ctx);
}

// The game's output encoding (linear light = value^outputGamma x outputNits) to PQ BT.2020. On the
// add-on paths (`peakClamped`) the light is scaled down as a whole to the user's peak where its
// largest channel exceeds it: the UI composite and the final grading LUT come after the paths'
// own peak clamp, and either can lift a pixel above the peak.
float3 EncodeHdr(float3 c, bool peakClamped) {
  const float3 linear709 = Pow(max(c, 0.0f), toneMapCB.outputGamma);
  float3 light = mul(BT709_TO_BT2020_SHORT, linear709) * (toneMapCB.outputNits * 0.0001f);
  if (peakClamped) {
    const float peak = injectedData.peakWhiteNits * 0.0001f;
    const float largest = max(max(light.r, light.g), light.b);
    if (largest > peak) {
      light *= peak / largest;
    }
  }
  return PqEncode(light);
}

// HLSL attributes and semantics are beyond the formatter.
// clang-format off
[numthreads(8, 8, 1)]
void main(uint3 threadId : SV_DispatchThreadID, uint groupIndex : SV_GroupIndex) {
  // clang-format on
  const EffectSite site = MakeEffectSite(threadId.xy);
  float3 cs = ApplyLensEffects(site);
  const UiLayer ui = ReadUiLayer(site);
  cs = ApplyVignette(cs, site.uv);
  if (toneMapCB.grainOn != 0.0f) {
    cs = ApplyFilmGrain(cs, site.uv);
  }
  cs = ApplyExposure(cs);

  const AddOnPath path = ChooseAddOnPath(groupIndex);
  if (path.on) {
    cs = AddOnSceneColour(cs);
  }
  const float3 graded = Grade(cs);
  // One LUT read serves the game's own result and the add-on path's look-up.
  const float3 lutSample =
      SampleGameLut(path.on ? AddOnLutColour(ToneMappedColour(cs, graded, path)) : cs);
  const float lutOutputScale = toneMapCB.lutOutputScaleOn != 0.0f ? toneMapCB.lutOutputScale : 1.0f;
  // The scene and the UI in the game's output encoding.
  float3 sceneOutput = lutSample * lutOutputScale;
  float3 uiOutput = ui.rgb;
  if (path.on) {
    sceneOutput = AddOnOutput(cs, graded, lutSample, path);
    // The UI brightness, no higher than the peak.
    const float uiNits = min(injectedData.uiWhiteNits, injectedData.peakWhiteNits);
    uiOutput *= Pow(uiNits / toneMapCB.outputNits, 1.0f / toneMapCB.outputGamma);
  }

  float3 withUi = sceneOutput * ui.mask * (1.0f - ui.alpha) + uiOutput;
  float3 withoutUi = sceneOutput;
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
    withUi = EncodeHdr(withUi, path.on);
    withoutUi = EncodeHdr(withoutUi, path.on);
  }
  outputImage[site.pixel] = float4(withUi, 1.0f);
  if (toneMapCB.sceneOutputOn != 0.0f) {
    sceneImage[site.pixel] = float4(withoutUi, 1.0f);
  }
}
