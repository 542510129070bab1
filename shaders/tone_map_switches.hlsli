// The switches of the add-on paths: settings that turn whole blocks of work on or off and are the
// same for every pixel of a dispatch. A GPU that skips a branch no thread of a wave takes pays
// nothing for a block that is off; lavapipe runs it anyway, masked. To measure what a player
// pays, the bench also builds the pass with LUXARA_FIXED_SWITCHES, where every switch is the
// build's constant LUXARA_FIXED_<name> instead of a test of the setting. The add-on ships only the
// build that tests the settings.
#ifndef LUXARA_TONE_MAP_SWITCHES_HLSLI
#define LUXARA_TONE_MAP_SWITCHES_HLSLI

#include "injected_block.hlsli"

#ifdef LUXARA_FIXED_SWITCHES
#define LUXARA_SWITCH(name, condition) (LUXARA_FIXED_##name)
#else
#define LUXARA_SWITCH(name, condition) (condition)
#endif

bool ExposureOn() {
  return LUXARA_SWITCH(EXPOSURE, injectedData.colorGradeExposure != 1.0f);
}
bool HighlightsOn() {
  return LUXARA_SWITCH(HIGHLIGHTS, injectedData.colorGradeHighlights != 1.0f);
}
bool ShadowsOn() {
  return LUXARA_SWITCH(SHADOWS, injectedData.colorGradeShadows != 1.0f);
}
bool ContrastOn() {
  return LUXARA_SWITCH(CONTRAST, injectedData.colorGradeContrast != 1.0f);
}
bool SaturationOn() {
  return LUXARA_SWITCH(SATURATION, injectedData.colorGradeSaturation != 1.0f);
}
bool BlowoutOn() {
  return LUXARA_SWITCH(BLOWOUT, injectedData.colorGradeBlowout != 0.0f);
}
bool HighlightSaturationOn() {
  return LUXARA_SWITCH(HIGHLIGHT_SATURATION, injectedData.colorGradeHighlightSaturation != 1.0f);
}
// The grade of the Vanilla+ way runs unless all five of its settings are neutral.
bool GradeOn() {
  return ExposureOn() || HighlightsOn() || ShadowsOn() || ContrastOn() || SaturationOn();
}
bool ReinhardRollOff() {
  return LUXARA_SWITCH(REINHARD_ROLL_OFF, injectedData.rollOff == LUXARA_ROLL_OFF_REINHARD);
}
bool GammaCorrectionOn() {
  return LUXARA_SWITCH(GAMMA_CORRECTION, injectedData.gammaCorrection != 0.0f);
}
// Highlight colours like Vanilla+ (setting 0); any other value keeps the SDR colours.
bool VanillaPlusHighlightColoursOn() {
  return LUXARA_SWITCH(VANILLA_PLUS_HIGHLIGHT_COLOURS, injectedData.highlightColors == 0.0f);
}
// A share of Vanilla+ colours in the LuxaraDRT result.
bool VanillaPlusColourShareOn() {
  return LUXARA_SWITCH(VANILLA_PLUS_COLOUR_SHARE, injectedData.vanillaPlusColorShare > 0.0f);
}

#endif
