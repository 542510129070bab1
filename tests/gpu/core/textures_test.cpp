// 2D and 3D textures: transfers in every format, sampling with each filter and address mode,
// and storage images written by kernels.
#include <cmath>
#include <string>
#include <vector>

#include "tests/gpu/core/gpu_core_fixture.h"
#include "tests/gpu/core/texel_codec.h"
#include "tests/support/gpu/kernel_runner.h"
#include "tools/kernels/test_kernels.h"

namespace luxara::sim::gpu {
namespace {

// Checks that texels survive the trip to the GPU and back, and that kernels sample and write them
// as computed on the CPU. VolumeTexels and WrittenPattern give the expected RGBA floats with x
// varying fastest, the order in which the texel loops here walk a texture. EncodeTexels and
// DecodeTexels convert between those floats and the bytes of a format, so one set of values serves
// them all. The tests create their textures, samplers and programs through context() and destroy
// them again at the end.
constexpr uint32_t kVolumeSize = 4;

// Each entry has four channels, which the tests rely on: VolumeTexels and WrittenPattern supply
// four floats per texel.
const Format kFormats[] = {Format::kR32G32B32A32Float, Format::kR16G16B16A16Float,
                           Format::kR8G8B8A8Unorm, Format::kR10G10B10A2Unorm};

// Labels a failed check with its format, since the loops over kFormats run all formats inside one
// test.
std::string NameOf(Format format) {
  switch (format) {
    case Format::kR32G32B32A32Float:
      return "R32G32B32A32_FLOAT";
    case Format::kR16G16B16A16Float:
      return "R16G16B16A16_FLOAT";
    case Format::kR8G8B8A8Unorm:
      return "R8G8B8A8_UNORM";
    case Format::kR10G10B10A2Unorm:
      return "R10G10B10A2_UNORM";
    case Format::kR32Float:
      return "R32_FLOAT";
  }
  return "?";
}

// Texel (i, j, l) of the 4 x 4 x 4 test volume: (i, j, l, i + j + l) / 16, within [0, 1) so that
// every format holds it.
std::vector<float> VolumeTexels() {
  std::vector<float> rgba;
  for (uint32_t l = 0; l < kVolumeSize; ++l) {
    for (uint32_t j = 0; j < kVolumeSize; ++j) {
      for (uint32_t i = 0; i < kVolumeSize; ++i) {
        // The largest value is (3 + 3 + 3) / 16 = 0.5625. Dividing by a power of two keeps each
        // value exact in a float, which the exact comparison in the sampling test needs.
        rgba.insert(rgba.end(), {i / 16.0f, j / 16.0f, l / 16.0f, (i + j + l) / 16.0f});
      }
    }
  }
  return rgba;
}

using TexturesTest = GpuCoreTest;

// Compares encoded bytes, not floats: rounding to a narrow format happens once, in EncodeTexels,
// so the readback has to match bit for bit.
TEST_F(TexturesTest, UploadThenReadbackGivesTheSameBytesInEveryFormat) {
  for (const TextureDimension dimension : {TextureDimension::k2D, TextureDimension::k3D}) {
    for (const Format format : kFormats) {
      // 8 x 8 x 1 and 4 x 4 x 4 both hold 64 texels, so the same encoded data fills either shape
      // exactly.
      const Extent extent = dimension == TextureDimension::k3D ? Extent{4, 4, 4} : Extent{8, 8, 1};
      const std::vector<std::byte> bytes = EncodeTexels(format, VolumeTexels());
      const Texture texture = context().CreateTexture({dimension, format, extent});
      // Has to run before the upload: it checks the contents of a texture that nothing has
      // written, 64 x 4 = 256 zeros.
      EXPECT_EQ(DecodeTexels(format, context().Readback(texture)),
                std::vector<float>(VolumeTexels().size(), 0.0f))
          << NameOf(format) << ": a new texture reads zero";
      context().Upload(texture, bytes);
      EXPECT_EQ(context().Readback(texture), bytes) << NameOf(format);
      context().Destroy(texture);
    }
  }
}

struct SampleCase {
  const char* what;
  Filter filter;
  AddressMode address;
  float u, v, w;  // texture coordinate
  float x, y, z;  // expected texel-space position (i, j, l) of the result
};

// Texel centre n lies at (n + 0.5) / 4. The expected result is the volume at a texel-space
// position, which is linear in (i, j, l), so linear filtering between centres gives exactly the
// interpolated position.
const SampleCase kSampleCases[] = {
    {"centre of texel (0, 0, 0)", Filter::kLinear, AddressMode::kClamp, 0.125f, 0.125f, 0.125f, 0,
     0, 0},
    {"centre of texel (3, 1, 2)", Filter::kLinear, AddressMode::kClamp, 0.875f, 0.375f, 0.625f, 3,
     1, 2},
    {"halfway between centres on every axis", Filter::kLinear, AddressMode::kClamp, 0.5f, 0.5f,
     0.5f, 1.5f, 1.5f, 1.5f},
    {"a quarter of the way along x", Filter::kLinear, AddressMode::kClamp, 0.1875f, 0.125f, 0.125f,
     0.25f, 0, 0},
    {"below the grid clamps to the first texel", Filter::kLinear, AddressMode::kClamp, -0.5f,
     0.125f, 0.125f, 0, 0, 0},
    {"above the grid clamps to the last texel", Filter::kLinear, AddressMode::kClamp, 1.5f, 0.875f,
     0.875f, 3, 3, 3},
    {"point filter takes the nearest texel", Filter::kPoint, AddressMode::kClamp, 0.49f, 0.26f,
     0.99f, 1, 1, 3},
    {"wrap past the end reads from the start", Filter::kPoint, AddressMode::kWrap, 1.125f, 0.125f,
     0.125f, 0, 0, 0},
    {"wrap before the start reads from the end", Filter::kPoint, AddressMode::kWrap, -0.125f,
     0.125f, 0.125f, 3, 0, 0},
};

// One volume and one kernel serve all cases; only the sampler and the coordinate change. Each case
// runs the kernel once and reads back a single RGBA result.
TEST_F(TexturesTest, SamplingA3DTextureInterpolatesBetweenTexelCentres) {
  const Texture volume = context().CreateTexture(
      {TextureDimension::k3D, Format::kR32G32B32A32Float, {kVolumeSize, kVolumeSize, kVolumeSize}});
  const std::vector<float> texels = VolumeTexels();
  // The floats go up without EncodeTexels because in a 32-bit float format their bytes already are
  // the texels.
  context().Upload(volume, std::as_bytes(std::span(texels)));
  const Spirv kernel = TestKernel("sample_volume");
  for (const SampleCase& c : kSampleCases) {
    const Sampler sampler = context().CreateSampler({c.filter, c.address});
    const std::vector<float> coordinate = {c.u, c.v, c.w};
    KernelRun run;
    run.inputs = coordinate;
    run.result_count = 4;
    // The register numbers have to be the ones the sample_volume kernel declares for its texture
    // and its sampler.
    run.extra_resources = {{BindingOf(RegisterClass::kTexture, 5), volume},
                           {BindingOf(RegisterClass::kSampler, 2), sampler}};
    const std::vector<float> texel = RunKernelToBuffer(context(), kernel, run);
    // The hardware's filter weights have 8 fractional bits, exact for these positions.
    const std::vector<float> expected = {c.x / 16, c.y / 16, c.z / 16, (c.x + c.y + c.z) / 16};
    // Compared without a tolerance. Halfway on every axis, for example, has to give exactly 1.5 /
    // 16 = 0.09375 three times and 4.5 / 16 = 0.28125.
    EXPECT_EQ(texel, expected) << c.what;
    context().Destroy(sampler);
  }
  context().Destroy(volume);
}

// (x / 4, y / 4, 1 - x / 4, 1 / 3), as the write_image kernel stores it.
std::vector<float> WrittenPattern(uint32_t width, uint32_t height) {
  // With a height of 5 the second channel reaches 4 / 4 = 1.0, the top of the unorm range, so the
  // pattern still fits every format in kFormats.
  std::vector<float> rgba;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      rgba.insert(rgba.end(), {x / 4.0f, y / 4.0f, 1.0f - x / 4.0f, 1.0f / 3.0f});
    }
  }
  return rgba;
}

// One program writes all formats, so the conversion to the stored format happens on the image
// write. Values such as 0.25 have no exact 8-bit unorm code (0.25 * 255 = 63.75), hence a
// tolerance per format.
TEST_F(TexturesTest, KernelWritesA2DStorageImageInEveryFormat) {
  const Program program = context().CreateProgram(TestKernel("write_image"));
  constexpr uint32_t kWidth = 4;
  constexpr uint32_t kHeight = 5;  // not a multiple of the 8 x 8 group
  for (const Format format : kFormats) {
    const Texture image =
        context().CreateTexture({TextureDimension::k2D, format, {kWidth, kHeight, 1}});
    // The group counts keep their defaults, as a single 8 x 8 group already covers the 4 x 5
    // image.
    Dispatch dispatch;
    dispatch.program = program;
    dispatch.resources = {{BindingOf(RegisterClass::kUnorderedAccess, 0), image}};
    context().Run(dispatch);
    const std::vector<float> written = DecodeTexels(format, context().Readback(image));
    const std::vector<float> expected = WrittenPattern(kWidth, kHeight);
    // Fatal, because the loop below indexes written by the size of expected.
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      // Float i belongs to texel i / 4, counted along rows: i = 22 is texel 5, that is x = 1, y =
      // 1, and channel 2, where 1 - 1 / 4 = 0.75 is expected.
      EXPECT_NEAR(written[i], expected[i], Tolerance(format))
          << NameOf(format) << ", texel " << i / 4 << ", channel " << i % 4;
    }
    context().Destroy(image);
  }
  context().Destroy(program);
}

// The three sides differ, so swapped axes or a wrong row or slice pitch would show up as misplaced
// texels. The kernel stores plain indices up to 5 + 4 + 2 = 11, which a unorm format could not
// hold.
TEST_F(TexturesTest, KernelWritesEveryTexelOfA3DStorageImage) {
  const Program program = context().CreateProgram(TestKernel("write_volume"));
  const Texture volume =
      context().CreateTexture({TextureDimension::k3D, Format::kR32G32B32A32Float, {6, 5, 3}});
  Dispatch dispatch;
  dispatch.program = program;
  dispatch.resources = {{BindingOf(RegisterClass::kUnorderedAccess, 0), volume}};
  // Groups are rounded up to cover the volume: 2 x 4 = 8 threads for 6 texels, 8 for 5, and 4 for
  // 3.
  dispatch.groups[0] = 2;  // 4 x 4 x 4 threads per group
  dispatch.groups[1] = 2;
  dispatch.groups[2] = 1;
  context().Run(dispatch);
  const std::vector<float> written =
      DecodeTexels(Format::kR32G32B32A32Float, context().Readback(volume));
  // Counts texels across all three loops and is never reset, so it has to advance in the innermost
  // one. Texel (1, 2, 1) is number 1 * 30 + 2 * 6 + 1 = 43 and starts at float 172.
  size_t t = 0;
  for (uint32_t l = 0; l < 3; ++l) {
    for (uint32_t j = 0; j < 5; ++j) {
      for (uint32_t i = 0; i < 6; ++i, ++t) {
        const std::vector<float> texel(written.begin() + 4 * t, written.begin() + 4 * t + 4);
        EXPECT_EQ(texel, (std::vector<float>{float(i), float(j), float(l), float(i + j + l)}))
            << "texel (" << i << ", " << j << ", " << l << ")";
      }
    }
  }
  context().Destroy(volume);
  context().Destroy(program);
}

}  // namespace
}  // namespace luxara::sim::gpu
