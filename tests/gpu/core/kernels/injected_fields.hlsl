// Writes the 21 fields of the injected block, in declaration order, as the programs see them.
#include "injected_block.hlsli"

RWStructuredBuffer<float> results : register(u0);

[numthreads(1, 1, 1)]
void main() {
  uint n = 0;
#define LUXARA_INJECT_FIELD(name) results[n++] = injectedData.name;
#include "inject_fields.h"
#undef LUXARA_INJECT_FIELD
}
