// The one list of the 21 floats that carry the user's settings to the GPU programs, in block
// order (float i at byte offset 4 i). Both the add-on's C++ block and the programs' HLSL
// constant buffer expand it, so the two layouts cannot drift apart.
//
// Usage: #define LUXARA_INJECT_FIELD(name) ...   then #include "shaders/inject_fields.h".
LUXARA_INJECT_FIELD(peakWhiteNits)
LUXARA_INJECT_FIELD(gameWhiteNits)
LUXARA_INJECT_FIELD(uiWhiteNits)
LUXARA_INJECT_FIELD(toneMapType)
LUXARA_INJECT_FIELD(colorGradeExposure)
LUXARA_INJECT_FIELD(colorGradeHighlights)
LUXARA_INJECT_FIELD(colorGradeShadows)
LUXARA_INJECT_FIELD(colorGradeContrast)
LUXARA_INJECT_FIELD(colorGradeSaturation)
LUXARA_INJECT_FIELD(colorGradeHighlightSaturation)
LUXARA_INJECT_FIELD(colorGradeBlowout)
LUXARA_INJECT_FIELD(gammaCorrection)
LUXARA_INJECT_FIELD(gamePeakInput)
LUXARA_INJECT_FIELD(highlightExtension)
LUXARA_INJECT_FIELD(rollOff)
LUXARA_INJECT_FIELD(vanillaPlusColorShare)
LUXARA_INJECT_FIELD(highlightColors)
LUXARA_INJECT_FIELD(bloomStrength)
LUXARA_INJECT_FIELD(chromaticAberrationStrength)
LUXARA_INJECT_FIELD(vignetteStrength)
LUXARA_INJECT_FIELD(gameHdrOn)
