// The double-precision model of the tone-map pass as the tests set it up: a setup declared
// without a grading must still blend a neutral one, whatever the memory held before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

#include "tests/gpu/programs/tone_map_model.h"

namespace luxara::tests {
namespace {

TEST(ToneMapModelSetup, ADeclaredSetupBlendsANeutralGradingOverMemoryThatHeldNaN) {
  alignas(ToneMapModelSetup) unsigned char memory[sizeof(ToneMapModelSetup)];
  std::memset(memory, 0xFF, sizeof memory);  // every double a NaN
  // Default-initialised, as `ToneMapModelSetup setup;` is.
  const ToneMapModelSetup* setup = new (memory) ToneMapModelSetup;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      EXPECT_EQ(setup->grading.matrix[row][column], row == column ? 1.0 : 0.0)
          << "row " << row << ", column " << column;
    }
    EXPECT_EQ(setup->grading.offset[row], 0.0) << "offset " << row;
  }
  setup->~ToneMapModelSetup();
}

}  // namespace
}  // namespace luxara::tests
