// Scalar helpers every program shares. All powers go through Pow so that every program
// evaluates them the same way (exp2 of a product with log2), which the tone-map pass relies on
// when it compares its own curve evaluations with the values the LUT builders stored.
#ifndef LUXARA_MATH_HLSLI
#define LUXARA_MATH_HLSLI

// x^e as exp2(e log2 x): 0 maps to 0 for positive exponents, negative bases give NaN. A zero
// exponent gives 1 for every base, so that a neutral setting cannot turn a black pixel into NaN.
float Pow(float x, float e) {
  return e == 0.0f ? 1.0f : exp2(e * log2(x));
}
float3 Pow(float3 x, float e) {
  return e == 0.0f ? float3(1.0f, 1.0f, 1.0f) : exp2(e * log2(x));
}

// Cubic smoothstep on [0, 1] without the clamp: t^2 (3 - 2t).
float Smoothstep(float t) {
  return t * t * (3.0f - 2.0f * t);
}

// Quintic smootherstep on [0, 1] without the clamp: t^3 (t (6t - 15) + 10).
float Smootherstep(float t) {
  return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
}

// a / b, or `fallback` where b is zero.
float DivideOr(float a, float b, float fallback) {
  return b == 0.0f ? fallback : a / b;
}

#endif
