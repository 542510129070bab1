// Colour-space matrices and luminance weights. A matrix's rows produce the output channels;
// apply it as mul(M, c). The values are the float32 constants the game's own programs use.
#ifndef LUXARA_MATRICES_HLSLI
#define LUXARA_MATRICES_HLSLI

static const float3x3 BT709_TO_XYZ = float3x3(  //
    0.41239083f, 0.3575844f, 0.18048075f,       //
    0.21263903f, 0.7151688f, 0.0721923f,        //
    0.01933082f, 0.11919475f, 0.95053196f);

static const float3x3 XYZ_TO_BT709 = float3x3(  //
    3.2409697f, -1.5373831f, -0.4986107f,       //
    -0.96924347f, 1.8759671f, 0.04155506f,      //
    0.05563005f, -0.2039769f, 1.0569717f);

// No D65-to-D60 adaptation: a neutral BT.709 input comes out slightly blue in AP0.
static const float3x3 XYZ_TO_AP0 = float3x3(  //
    1.0498108f, 0.0f, -9.7485e-05f,           //
    -0.49590304f, 1.3733131f, 0.09824005f,    //
    0.0f, 0.0f, 0.991252f);

static const float3x3 AP0_TO_AP1 = float3x3(  //
    1.4514393f, -0.23651075f, -0.21492857f,   //
    -0.07655377f, 1.1762297f, -0.09967592f,   //
    0.008316148f, -0.0060324497f, 0.9977163f);

static const float3x3 AP1_TO_XYZ = float3x3(  //
    0.66245425f, 0.13400419f, 0.15618771f,    //
    0.27222875f, 0.6740816f, 0.05368952f,     //
    -0.005574661f, 0.004060729f, 1.0103391f);

static const float3x3 XYZ_TO_AP1 = float3x3(  //
    1.6410234f, -0.32480335f, -0.23642471f,   //
    -0.6636631f, 1.6153321f, 0.016756369f,    //
    0.011721911f, -0.00828444f, 0.98839486f);

// The RRT's global desaturation (factor 0.96), in AP1.
static const float3x3 RRT_SATURATION = float3x3(  //
    0.97088915f, 0.026963284f, 0.002147582f,      //
    0.010889155f, 0.9869633f, 0.002147582f,       //
    0.010889155f, 0.026963284f, 0.96214753f);

// The SDR output transform's desaturation (factor 0.93), in AP1.
static const float3x3 ODT_SATURATION = float3x3(  //
    0.949056f, 0.04718572f, 0.0037582659f,        //
    0.01905601f, 0.9771857f, 0.003758266f,        //
    0.01905601f, 0.04718572f, 0.93375826f);

static const float3x3 BT709_TO_BT2020 = float3x3(  //
    0.6274039f, 0.32928303f, 0.043313056f,         //
    0.06909731f, 0.9195403f, 0.01136232f,          //
    0.01639144f, 0.08801331f, 0.8955953f);

// The rounded form the game's output encoder uses; only the final PQ encode takes it.
static const float3x3 BT709_TO_BT2020_SHORT = float3x3(  //
    0.6274f, 0.3293f, 0.0433f,                           //
    0.0691f, 0.9195f, 0.0114f,                           //
    0.0164f, 0.088f, 0.8956f);

static const float3x3 BT2020_TO_BT709 = float3x3(  //
    1.660491f, -0.5876411f, -0.07284993f,          //
    -0.12455052f, 1.1328999f, -0.008349422f,       //
    -0.018150758f, -0.10057889f, 1.1187298f);

// With white adaptation (D65 to D60).
static const float3x3 BT709_TO_AP1 = float3x3(  //
    0.6130974f, 0.33952314f, 0.047379453f,      //
    0.07019372f, 0.9163539f, 0.013452399f,      //
    0.020615593f, 0.10956977f, 0.86981463f);

static const float3x3 AP1_TO_BT709 = float3x3(  //
    1.705051f, -0.62179214f, -0.083258875f,     //
    -0.13025641f, 1.1408048f, -0.010548319f,    //
    -0.024003357f, -0.12896897f, 1.1529723f);

// The LMS space of ICtCp (BT.2100), from and to linear BT.709.
static const float3x3 BT709_TO_LMS = float3x3(  //
    0.30273774f, 0.6117496f, 0.09035534f,       //
    0.16208598f, 0.71391094f, 0.123707406f,     //
    0.03928569f, 0.14008915f, 0.81223655f);

static const float3x3 LMS_TO_BT709 = float3x3(  //
    6.097747f, -5.2489185f, 0.121105194f,       //
    -1.3743991f, 2.6269653f, -0.24720724f,      //
    -0.057884326f, -0.19920552f, 1.2679477f);

// BT.709 luminance as the lens effects and the LUT builders weigh it.
static const float3 Y709_EFFECTS = float3(0.2126f, 0.7152f, 0.0722f);
// BT.709 luminance as the tone-map paths weigh it.
static const float3 Y709 = float3(0.212639f, 0.71516865f, 0.07219232f);
static const float3 Y2020 = float3(0.2627002f, 0.67799807f, 0.059301715f);

float Luminance709(float3 c) {
  return dot(c, Y709);
}

#endif
