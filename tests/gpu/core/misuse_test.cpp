// Misuse of the core is reported as GpuError before Vulkan sees it, and leaves the context
// working; a machine without a usable device gives a reason, not a crash.
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/gpu/core/gpu_core_fixture.h"
#include "tests/support/gpu/kernel_runner.h"
#include "tools/kernels/test_kernels.h"

namespace luxara::sim::gpu {
namespace {

using MisuseTest = GpuCoreTest;

// All mistakes share one context, and a correct run at the end shows that none of them damaged it.
// The fixture adds a second condition: its TearDown fails the test on any validation message, so
// each mistake must be caught before the call reaches Vulkan.
TEST_F(MisuseTest, EachMistakeThrowsAndTheContextKeepsWorking) {
  ComputeContext& gpu = context();
  const Program doubler = gpu.CreateProgram(TestKernel("double_values"));
  const Program fields = gpu.CreateProgram(TestKernel("injected_fields"));
  const Buffer small = gpu.CreateBuffer(16);
  // The handle is kept after the buffer is destroyed, to be used later as a stale one.
  const Buffer gone = gpu.CreateBuffer(16);
  gpu.Destroy(gone);
  const Sampler sampler = gpu.CreateSampler({});
  const Texture texture =
      gpu.CreateTexture({TextureDimension::k2D, Format::kR8G8B8A8Unorm, {2, 2, 1}});
  const uint32_t in = BindingOf(RegisterClass::kTexture, 0);
  const uint32_t out = BindingOf(RegisterClass::kUnorderedAccess, 0);
  // Four bytes too many for the 16-byte buffer, and also the wrong size for the texture, which
  // takes 2 * 2 * 4 = 16.
  const std::vector<std::byte> twenty_bytes(20);

  struct Mistake {
    const char* what;
    // Deferred in a function so that the throw happens inside EXPECT_THROW and not while the table
    // is being built.
    std::function<void()> act;
  };
  // The second upload is small enough on its own but ends at 13 + 4 = 17, one byte past the
  // buffer, so the check has to add offset and size.
  const Mistake mistakes[] = {
      {"upload past the end", [&] { gpu.Upload(small, twenty_bytes); }},
      {"upload at an offset past the end",
       [&] { gpu.Upload(small, std::span(twenty_bytes).first(4), 13); }},
      {"readback of a destroyed buffer", [&] { gpu.Readback(gone); }},
      {"texture upload of the wrong size", [&] { gpu.Upload(texture, twenty_bytes); }},
      {"zero-sized buffer", [&] { gpu.CreateBuffer(0); }},
      {"texture of zero width",
       [&] {
         gpu.CreateTexture({TextureDimension::k2D, Format::kR8G8B8A8Unorm, {0, 1, 1}});
       }},
      {"2D texture with depth",
       [&] {
         gpu.CreateTexture({TextureDimension::k2D, Format::kR8G8B8A8Unorm, {1, 1, 2}});
       }},
      {"a binding left unbound",
       [&] {
         gpu.Run(Dispatch{doubler, {{in, small}}, {}, {1, 1, 1}});
       }},
      {"a sampler where a buffer goes",
       [&] {
         gpu.Run(Dispatch{doubler, {{in, sampler}, {out, small}}, {}, {1, 1, 1}});
       }},
      {"a binding the program does not have",
       [&] {
         // Both required bindings are present and correct here; only the surplus binding 1 can be
         // the reason for the refusal.
         gpu.Run(Dispatch{doubler, {{in, small}, {out, small}, {1, small}}, {}, {1, 1, 1}});
       }},
      {"push constants one byte short",
       [&] {
         // The kernel's block is 84 bytes, and a size that is nearly right must be refused like a
         // missing block.
         gpu.Run(Dispatch{fields, {{out, small}}, std::vector<std::byte>(83), {1, 1, 1}});
       }},
      {"push constants missing",
       [&] {
         gpu.Run(Dispatch{fields, {{out, small}}, {}, {1, 1, 1}});
       }},
      {"a destroyed program",
       [&] {
         // The id is made up rather than returned by CreateProgram, so this tests the lookup of an
         // unknown handle.
         gpu.Run(Dispatch{Program{9999}, {}, {}, {1, 1, 1}});
       }},
      {"a program that is not SPIR-V",
       [&] {
         // Six words are more than the five-word header, so the module is not simply too short:
         // its first word is not the SPIR-V magic number.
         gpu.CreateProgram(Spirv{1, 2, 3, 4, 5, 6});
       }},
      {"a program with a descriptor outside set 0",
       [&] { gpu.CreateProgram(TestKernel("space50_uniform")); }},
      {"a kernel run with no results",
       [&] { RunKernelToBuffer(gpu, TestKernel("double_values"), KernelRun{}); }},
  };
  for (const Mistake& mistake : mistakes) {
    EXPECT_THROW(mistake.act(), GpuError) << mistake.what;
  }

  const std::vector<float> inputs = {1.0f, -3.0f};
  KernelRun run;
  run.inputs = inputs;
  run.result_count = 2;
  EXPECT_EQ(RunKernelToBuffer(gpu, TestKernel("double_values"), run),
            (std::vector<float>{2.0f, -6.0f}));
  EXPECT_THROW(TestKernel("no_such_kernel"), GpuError);
}

// The validation messages really are counted: a program whose push-constant block carries a
// descriptor set (what glslang makes of a register on it) is flagged by the layer.
TEST(ValidationTest, ErrorsOfTheLayerAreCounted) {
  // Opens its own context instead of using the fixture, whose TearDown would report the deliberate
  // error as a failure.
  OpenResult opened = ComputeContext::Open(OpenOptions{.validation = true});
  if (!opened.context) {
    GTEST_SKIP() << "no Vulkan compute device: " << opened.error;
  }
  Spirv words = TestKernel("injected_fields");
  // Find the push-constant variable (OpVariable, storage class 9) and decorate it with
  // DescriptorSet 50 right after the header.
  uint32_t block = 0;
  // Instructions start after the five-word header. The first word of each holds its length in the
  // upper 16 bits and its opcode in the lower 16, so 0x0004003B is a four-word OpVariable (59).
  // Its result id is at word 2 and its storage class at word 3.
  for (size_t at = 5; at < words.size(); at += words[at] >> 16) {
    if ((words[at] & 0xffff) == 59 && words[at + 3] == 9) {
      block = words[at + 2];
    }
  }
  // Zero is never a valid SPIR-V id, so it can stand for "not found".
  ASSERT_NE(block, 0u);
  size_t first_decoration = 5;
  // Stops at the first OpDecorate (71), because SPIR-V requires annotations to sit together, after
  // the debug names and before the types. The loop has no end check and relies on the kernel
  // having at least one decoration.
  while ((words[first_decoration] & 0xffff) != 71) {
    first_decoration += words[first_decoration] >> 16;
  }
  // Four words: length and opcode, target id, decoration 34 (DescriptorSet) and the set number.
  const uint32_t decorate[] = {(4u << 16) | 71, block, 34, 50};
  words.insert(words.begin() + first_decoration, std::begin(decorate), std::end(decorate));

  const size_t before = opened.context->ValidationErrorCount();
  try {
    opened.context->Destroy(opened.context->CreateProgram(words));
  } catch (const GpuError&) {
    // A driver may refuse the module as well; the layer must have spoken either way.
  }
  EXPECT_GT(opened.context->ValidationErrorCount(), before);
}

TEST(OpenTest, NoUsableDriverGivesAReasonInsteadOfAContext) {
  const char* previous = std::getenv("VK_ICD_FILENAMES");
  // Copied because setenv may invalidate the pointer getenv returned. The optional keeps an unset
  // variable distinct from an empty one.
  const std::optional<std::string> saved =
      previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
  setenv("VK_ICD_FILENAMES", "/nonexistent/luxara_icd.json", 1);
  const OpenResult opened = ComputeContext::Open(OpenOptions{.validation = false});
  // Restored before anything is checked, since other suites in this process may still open a
  // context and need the real driver.
  if (saved) {
    setenv("VK_ICD_FILENAMES", saved->c_str(), 1);
  } else {
    unsetenv("VK_ICD_FILENAMES");
  }
  EXPECT_EQ(opened.context, nullptr);
  EXPECT_FALSE(opened.error.empty());
}

}  // namespace
}  // namespace luxara::sim::gpu
