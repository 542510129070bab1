// Numbers of the functions the colour test kernel evaluates, shared by the kernel (HLSL) and the
// tests (C++). A case is eight floats in: function, x, y, z, p0, p1, p2, unused; four floats out.
#ifndef LUXARA_TESTS_COLOUR_FUNCTIONS_H
#define LUXARA_TESTS_COLOUR_FUNCTIONS_H

#define LUXARA_FN_ACES_RRT 0               // AcesRrt(xyz)
#define LUXARA_FN_ACES_SDR_ODT 1           // AcesSdrOdt(xyz)
#define LUXARA_FN_GAME_HDR_CURVE 2         // GameHdrCurve(xyz; K = p0, toe p1, divisor p2)
#define LUXARA_FN_CURVE_K_FROM_PARAM 3     // CurveKFromPeakParam(p0, p1)
#define LUXARA_FN_CURVE_FROM_PEAK 4        // (CurveWFromPeakNits(p0), CurveKFromPeakNits(p0))
#define LUXARA_FN_MON_CURVE_ENCODE 5       // MonCurveEncode(xyz)
#define LUXARA_FN_PQ_ENCODE 6              // PqEncode(xyz)
#define LUXARA_FN_PQ_DECODE 7              // PqDecode(xyz)
#define LUXARA_FN_SRGB_ENCODE 8            // SrgbEncode(xyz)
#define LUXARA_FN_SRGB_DECODE 9            // SrgbDecode(xyz)
#define LUXARA_FN_SDR_GREY_LUMINANCE 10    // SdrGreyLuminance(x)
#define LUXARA_FN_OKLAB_ROUND_TRIP 11      // OklabToBt709(Bt709ToOklab(xyz))
#define LUXARA_FN_ICTCP_ROUND_TRIP 12      // IctcpToBt709(Bt709ToIctcp(xyz))
#define LUXARA_FN_KEEP_HUE 13              // KeepHue(xyz, (p0, p1, p2), 1)
#define LUXARA_FN_CLAMP_AP1 14             // ClampAp1(xyz)
#define LUXARA_FN_SMOOTH_STEPS 15          // (Smoothstep(x), Smootherstep(x))
#define LUXARA_FN_GAMMA_ROUND_TRIP 16      // GammaUncorrect(GammaCorrect(xyz, p0), p0)
#define LUXARA_FN_GAMMA_CORRECT 17         // GammaCorrect(xyz, p0)
#define LUXARA_FN_SHADOW_LIFT 18           // ShadowLift(graded xyz, ungraded (p0, p1, p2))
#define LUXARA_FN_UNDO_SHADOW_LIFT 19      // UndoShadowLiftLuminance(x, p0)
#define LUXARA_FN_LUT_SCALE_ROUND_TRIP 20  // (bits as float, accepted k) of k = x packed and read
#define LUXARA_FN_LUT_SCALE_ALL_ONES 21    // the same for a LUT whose alpha is 1 everywhere
#define LUXARA_FN_OKLAB 22                 // Bt709ToOklab(xyz)
#define LUXARA_FN_ICTCP 23                 // Bt709ToIctcp(xyz)
#define LUXARA_FN_CURVE_OF_RRT 24          // GameHdrCurve(AcesRrt(xyz); K = p0, toe p1, divisor p2)
#define LUXARA_FN_SDR_ODT_OF_RRT 25        // AcesSdrOdt(AcesRrt(xyz))
#define LUXARA_FN_GAME_LUT_GRID 26         // (GameLutGridValue(x), GameLutCoordinate of it)
#define LUXARA_FN_RRT_OF_GREY 27           // AcesRrtOfGrey(x)
#define LUXARA_FN_PQ_ENCODE_UNBOUNDED 28   // PqEncodeUnbounded(xyz), the PQ of ICtCp

#endif
