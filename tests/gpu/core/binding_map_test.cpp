// The register-to-binding map C++ uses agrees with what glslang assigned when it compiled the
// kernels and programs, and the reflection reads SPIR-V safely.
#include <algorithm>
#include <vector>

#include "tests/gpu/core/gpu_core_fixture.h"
#include "tools/kernels/test_kernels.h"

namespace luxara::sim::gpu {
namespace {

struct RegisterCase {
  RegisterClass register_class;
  uint32_t index;
  DescriptorKind kind;
  uint32_t binding;  // as the programs' documentation states it
};

const RegisterCase kEveryRegisterClass[] = {
    {RegisterClass::kConstantBuffer, 2, DescriptorKind::kUniformBuffer, 2},
    {RegisterClass::kSampler, 2, DescriptorKind::kSampler, 18},
    {RegisterClass::kUnorderedAccess, 0, DescriptorKind::kStorageImage, 32},
    {RegisterClass::kTexture, 5, DescriptorKind::kSampledImage, 69},
    {RegisterClass::kTexture, 14, DescriptorKind::kStorageBuffer, 78},
};

TEST(BindingMapTest, GlslangPlacesEachRegisterWhereBindingOfSays) {
  const ProgramLayout layout = ReflectProgram(TestKernel("every_register_class"));
  ASSERT_EQ(layout.bindings.size(), std::size(kEveryRegisterClass));
  for (const RegisterCase& c : kEveryRegisterClass) {
    const uint32_t binding = BindingOf(c.register_class, c.index);
    EXPECT_EQ(binding, c.binding);
    const auto found = std::find_if(layout.bindings.begin(), layout.bindings.end(),
                                    [&](const ProgramBinding& b) { return b.binding == binding; });
    ASSERT_NE(found, layout.bindings.end()) << "no binding " << binding;
    EXPECT_EQ(found->set, kDescriptorSet);
    EXPECT_EQ(found->kind, c.kind) << "binding " << binding;
  }
  // The block at b13 space 50 is push constants, not a descriptor of set 50.
  EXPECT_EQ(layout.push_constant_bytes, 84u);
}

// Without [[vk::push_constant]], spaceN becomes descriptor set N, which the core refuses: the
// block would silently read nothing the engine pushes.
TEST(BindingMapTest, ASpace50BlockWithoutTheAttributeLandsInSet50) {
  const ProgramLayout layout = ReflectProgram(TestKernel("space50_uniform"));
  EXPECT_EQ(layout.push_constant_bytes, 0u);
  const auto block = std::find_if(layout.bindings.begin(), layout.bindings.end(),
                                  [](const ProgramBinding& b) { return b.set == 50; });
  ASSERT_NE(block, layout.bindings.end());
  EXPECT_EQ(block->binding, BindingOf(RegisterClass::kConstantBuffer, 13));
  EXPECT_EQ(block->kind, DescriptorKind::kUniformBuffer);
}

TEST(BindingMapTest, ThreadGroupSizeIsRead) {
  const ProgramLayout layout = ReflectProgram(TestKernel("write_volume"));
  EXPECT_EQ(layout.local_size[0], 4u);
  EXPECT_EQ(layout.local_size[1], 4u);
  EXPECT_EQ(layout.local_size[2], 4u);
}

// Damaged modules are reported, never read past their end.
TEST(BindingMapTest, MalformedModulesAreRejected) {
  const Spirv valid = TestKernel("every_register_class");
  struct Damage {
    const char* what;
    Spirv words;
  };
  Spirv wrong_magic = valid;
  wrong_magic[0] = 0x12345678;
  Spirv zero_length = valid;
  zero_length[5] = 0;  // first instruction claims zero words
  Spirv past_the_end(valid.begin(), valid.begin() + 6);
  past_the_end[5] = (1000u << 16) | 17;  // a capability "of 1000 words"
  const Damage damages[] = {
      {"empty", {}},
      {"header only, no magic", {0, 0, 0, 0, 0}},
      {"wrong magic", wrong_magic},
      {"zero-length instruction", zero_length},
      {"instruction past the end", past_the_end},
  };
  for (const Damage& damage : damages) {
    EXPECT_THROW(ReflectProgram(damage.words), GpuError) << damage.what;
  }
  EXPECT_THROW(SpirvFromBytes(reinterpret_cast<const uint8_t*>(valid.data()), 7), GpuError);
}

using RegisterClassesTest = GpuCoreTest;

// One resource of every class cooperates in one dispatch.
TEST_F(RegisterClassesTest, EveryRegisterClassIsBoundAndRead) {
  const Program program = context().CreateProgram(TestKernel("every_register_class"));
  // 2 x 2 x 2 texels: the centre of the volume under a linear filter is their mean.
  std::vector<float> texels;
  for (int i = 0; i < 8; ++i) {
    texels.insert(texels.end(), {float(i), float(2 * i), 1.0f, 0.5f});
  }
  const Texture lut =
      context().CreateTexture({TextureDimension::k3D, Format::kR32G32B32A32Float, {2, 2, 2}});
  context().Upload(lut, std::as_bytes(std::span(texels)));
  const Texture output =
      context().CreateTexture({TextureDimension::k2D, Format::kR32G32B32A32Float, {1, 1, 1}});
  const Sampler linear = context().CreateSampler({Filter::kLinear, AddressMode::kClamp});
  const Buffer scale = BufferOf(std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f});
  const Buffer exposure = BufferOf(std::vector<float>{0.5f});
  std::vector<float> block(21, 0.0f);
  block[0] = 10.0f;  // peakWhiteNits

  Dispatch dispatch;
  dispatch.program = program;
  dispatch.resources = {{BindingOf(RegisterClass::kConstantBuffer, 2), scale},
                        {BindingOf(RegisterClass::kSampler, 2), linear},
                        {BindingOf(RegisterClass::kUnorderedAccess, 0), output},
                        {BindingOf(RegisterClass::kTexture, 5), lut},
                        {BindingOf(RegisterClass::kTexture, 14), exposure}};
  dispatch.push_constants = BytesOf(block);
  context().Run(dispatch);

  std::vector<float> pixel(4);
  const std::vector<std::byte> bytes = context().Readback(output);
  std::memcpy(pixel.data(), bytes.data(), bytes.size());
  // mean texel (3.5, 7, 1, 0.5) x scale x 0.5 x 10
  EXPECT_EQ(pixel, (std::vector<float>{17.5f, 70.0f, 15.0f, 10.0f}));
}

}  // namespace
}  // namespace luxara::sim::gpu
