// The injected block's register without the push-constant attribute, to pin down what glslang
// does with space 50: an ordinary uniform block in descriptor set 50.
cbuffer plain_block : register(b13, space50) {
  float value;
};
RWStructuredBuffer<float> results : register(u0);

[numthreads(1, 1, 1)]
void main() {
  results[0] = value;
}
