// The ungraded SDR picture of a grey scene value and its tangent line at 0.232233, the
// reference LuxaraDRT expands the graded SDR picture along.
#ifndef LUXARA_SDR_REFERENCE_HLSLI
#define LUXARA_SDR_REFERENCE_HLSLI

#include "aces.hlsli"
#include "matrices.hlsli"
#include "transfer.hlsli"

static const float SDR_TANGENT_GREY = 0.232233f;
static const float SDR_TANGENT_LUMINANCE = 0.150807f;
static const float SDR_TANGENT_SLOPE = 0.900381f;

float SdrTangent(float y) {
  return (y - SDR_TANGENT_GREY) * SDR_TANGENT_SLOPE + SDR_TANGENT_LUMINANCE;
}

// Linear luminance of the SDR picture of a scene grey, given the grey's AcesRrtOfGrey.
float SdrLuminanceOfGreyRrt(RrtOutput greyRrt) {
  return Luminance709(SrgbDecodeOfMonCurve(AcesSdrOdtLinear(greyRrt)));
}

#endif
