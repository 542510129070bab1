// The seven DXIL programs the Windows DLL embeds (built in every configuration into
// luxara_dxil_shaders, so that these tests read the very containers), as the Direct3D 12 runtime
// would receive them:
// each container is sealed with the digest the runtime checks, its bitcode reads with LLVM's
// disassembler, and every binding its PSV0 declares lies in a range of the game's root signature
// as the add-on extends it (the add-on's own layout planning, run on the game's four tables), with
// the register class the range provides. A build that embeds no DXIL fails here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "addon/injection.h"
#include "addon/injection_options.h"
#include "mods/device_data.h"
#include "mods/layout_planning.h"
#include "mods/shader_state.h"
#include "shaders/embedded.h"
#include "sim/device/unsimulated.h"
#include "sim/game/root_signature.h"
#include "tests/support/run_tool.h"
#include "tools/dxil-container/container_reader.h"

namespace luxara::testing {
namespace {

namespace fs = std::filesystem;
using dxil::ResourceBinding;
using dxil::ResourceClass;
using reshade::api::descriptor_type;
using reshade::api::pipeline_layout_param;
using reshade::api::pipeline_layout_param_type;

// Each name serves as the lookup key among the embedded programs, as the test name and as the stem
// of the files written for the disassembler. A new program must be added here to be tested.
constexpr const char* kProgramNames[] = {
    "LutBlend2Program", "LutBaseProgram",     "LutBlend1Program", "LutBlend4Program",
    "LutBlend3Program", "LensEffectsProgram", "ToneMapProgram",
};

// Only the API query is answered here, so that layout planning takes its Direct3D 12 path;
// everything else is left to the base class.
class D3d12Device final : public sim::UnsimulatedDevice {
 public:
  reshade::api::device_api get_api() const override { return reshade::api::device_api::d3d12; }
};

// One register range a root signature provides.
struct RootRange {
  // Class and space must both match before register numbers mean anything: t0 and u0 are different
  // registers, and so are t0 in space 0 and t0 in space 1.
  ResourceClass resource_class;
  uint32_t space;
  uint32_t first;
  uint32_t count;  // kUnboundedRegister: to the end of the space
};

// Used in failure messages. A range with first 5 and count 4 in the shader resource class reads
// "t5-t8 space 0".
std::string Describe(const RootRange& range) {
  std::ostringstream text;
  const char letter = dxil::RegisterLetter(range.resource_class);
  text << letter << range.first << "-";
  // The unbounded count is a marker, not a quantity, so no last register can be worked out from
  // it.
  if (range.count == dxil::kUnboundedRegister) {
    text << "unbounded";
  } else {
    text << letter << range.first + range.count - 1;
  }
  text << " space " << range.space;
  return text.str();
}

// Both bounds are inclusive and printed as stored, so an unbounded upper register shows up as its
// plain number.
std::string Describe(const ResourceBinding& binding) {
  std::ostringstream text;
  const char letter = dxil::RegisterLetter(binding.resource_class);
  text << dxil::ResourceClassName(binding.resource_class) << " " << letter << binding.lower_register
       << "-" << letter << binding.upper_register << " space " << binding.space;
  return text.str();
}

// Several descriptor types share one register class: textures, buffers and acceleration structures
// are all read through t registers. A type outside the four classes gives an empty result, which
// the caller turns into a test failure.
std::optional<ResourceClass> ClassOfDescriptor(descriptor_type type) {
  switch (type) {
    case descriptor_type::sampler:
      return ResourceClass::kSampler;
    case descriptor_type::constant_buffer:
      return ResourceClass::kConstantBuffer;
    case descriptor_type::texture_shader_resource_view:
    case descriptor_type::buffer_shader_resource_view:
    case descriptor_type::acceleration_structure:
      return ResourceClass::kShaderResource;
    case descriptor_type::texture_unordered_access_view:
    case descriptor_type::buffer_unordered_access_view:
      return ResourceClass::kUnorderedAccess;
    default:
      return std::nullopt;
  }
}

void AddDescriptorRange(const reshade::api::descriptor_range& range,
                        std::vector<RootRange>& ranges) {
  const std::optional<ResourceClass> resource_class = ClassOfDescriptor(range.type);
  // ASSERT_TRUE returns from this function alone, which is why it has to be void. The caller goes
  // on with the next range and the unreadable one is left out.
  ASSERT_TRUE(resource_class) << "descriptor type " << static_cast<uint32_t>(range.type)
                              << " has no D3D12 register class";
  ranges.push_back(
      {*resource_class, range.dx_register_space, range.dx_register_index, range.count});
}

// Flattens the parameters into one list of ranges, since a binding only needs some range to hold
// it, whichever parameter that range came from. A parameter of another type is recorded as a
// failure and adds no range.
std::vector<RootRange> RangesOf(std::span<const pipeline_layout_param> params) {
  std::vector<RootRange> ranges;
  for (const pipeline_layout_param& param : params) {
    switch (param.type) {
      case pipeline_layout_param_type::descriptor_table:
        for (uint32_t i = 0; i < param.descriptor_table.count; ++i) {
          AddDescriptorRange(param.descriptor_table.ranges[i], ranges);
        }
        break;
      case pipeline_layout_param_type::push_descriptors:
        AddDescriptorRange(param.push_descriptors, ranges);
        break;
      case pipeline_layout_param_type::push_constants:
        // Root constants are read as one constant buffer at their register.
        ranges.push_back({ResourceClass::kConstantBuffer, param.push_constants.dx_register_space,
                          param.push_constants.dx_register_index, 1});
        break;
      default:
        ADD_FAILURE() << "the extended root signature has a parameter of type "
                      << static_cast<uint32_t>(param.type) << " this check does not read";
    }
  }
  return ranges;
}

// Tests whether the whole binding lies inside the range. A range with first 5 and count 4 ends
// before 9, so a binding of 5 to 8 fits and one of 8 to 9 does not.
bool Contains(const RootRange& range, const ResourceBinding& binding) {
  if (range.resource_class != binding.resource_class || range.space != binding.space ||
      binding.lower_register < range.first) {
    return false;
  }
  // An unbounded range holds any binding that starts at or after its first register, including an
  // unbounded one, so this must come before the test on the upper register.
  if (range.count == dxil::kUnboundedRegister) {
    return true;
  }
  // An unbounded binding cannot fit a range of limited size. The sum is made in 64 bits because
  // first + count could pass 2^32 and wrap to a small number.
  return binding.upper_register != dxil::kUnboundedRegister &&
         uint64_t{binding.upper_register} < uint64_t{range.first} + range.count;
}

// The game's root signature through the add-on's own layout planning on a device answering as
// Direct3D 12, with the options the add-on sets at attach and its block of 21 values.
class ExtendedRootSignature {
 public:
  // The options are shared by the whole process, so they are saved in the initializer list before
  // the body overwrites them.
  ExtendedRootSignature() : saved_options_(mods::shader::State().options) {
    mods::shader::State().options = starbolt::InjectionOptions();
    mods::shader::Options& options = mods::shader::State().options;
    options.injection_slot_count = static_cast<uint32_t>(starbolt::kInjectFieldCount);
    // What the module's init_device handler records for a D3D12 device of this add-on.
    data_.expected_cbuffer_index = static_cast<int32_t>(options.expected_cbuffer_index);
    data_.injection_space = options.injection_space;
    // Planning is handed only the device, so the data must be filled in and attached before the
    // call, and it is detached again once the result has been copied.
    mods::shader::AttachShaderDeviceData(&device_, &data_);
    uint32_t count = static_cast<uint32_t>(game_.params.size());
    pipeline_layout_param* params = game_.params.data();
    extended_ = mods::shader::OnCreatePipelineLayout(&device_, count, params);
    // When planning declines to extend the layout, params_ stays empty and extended() is false.
    // Tests check that before they rely on the parameters.
    if (extended_) {
      // Uses `params` and `count` as the planning call left them, not as they went in. The copy is
      // shallow: a table parameter still points to its descriptor ranges, so that memory must
      // outlive params_.
      params_.assign(params, params + count);
    }
    mods::shader::DetachShaderDeviceData(&device_);
  }
  // Puts back the options found at construction. If two instances overlap, they must be destroyed
  // in reverse order, or the wrong options remain.
  ~ExtendedRootSignature() { mods::shader::State().options = saved_options_; }

  bool extended() const { return extended_; }
  // The span points into this object and is valid only while it lives.
  std::span<const pipeline_layout_param> params() const { return params_; }

 private:
  mods::shader::Options saved_options_;
  D3d12Device device_;
  mods::shader::ShaderDeviceData data_;
  sim::game::GameRootSignature game_;
  bool extended_ = false;
  std::vector<pipeline_layout_param> params_;
};

// The signature is planned once and shared by every program's tests, which only read it. Each test
// then reads its own program's container by name.
class EmbeddedDxil : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    layout_ = new ExtendedRootSignature();
    // Must follow the line above, because the ranges are taken from the layout's parameters. They
    // are copied by value and hold no pointers into it.
    ranges_ = new std::vector<RootRange>(RangesOf(layout_->params()));
  }
  static void TearDownTestSuite() {
    delete ranges_;
    delete layout_;
    ranges_ = nullptr;
    layout_ = nullptr;
  }

  // The program's container; fails the test when there is none or it cannot be read.
  static std::optional<dxil::Container> Read(const char* name, dxil::DigestCheck digest_check) {
    const shaders::EmbeddedProgram* program =
        shaders::FindProgram(shaders::DxilPrograms(), name, shaders::BytecodeFormat::kDxil);
    if (program == nullptr) {
      // A missing program is a failure and not a skip, so a build without DXIL cannot pass
      // unnoticed.
      ADD_FAILURE() << "the build made no DXIL container for " << name;
      return std::nullopt;
    }
    const dxil::ReadResult read =
        dxil::ReadContainer(std::span(program->bytes, program->size), digest_check);
    if (!read.ok()) {
      ADD_FAILURE() << name << ": " << read.fault;
      return std::nullopt;
    }
    // The container is returned by value, but its bitcode still points into the embedded program's
    // bytes, not into anything local to this function.
    return read.container;
  }

  static ExtendedRootSignature* layout_;
  static std::vector<RootRange>* ranges_;
};

ExtendedRootSignature* EmbeddedDxil::layout_ = nullptr;
std::vector<RootRange>* EmbeddedDxil::ranges_ = nullptr;

TEST(EmbeddedDxilRootSignature, IsTheGamesFourTablesAndTheInjectedRootConstants) {
  const ExtendedRootSignature layout;
  ASSERT_TRUE(layout.extended()) << "the add-on left the game's root signature alone";
  // Planning must add exactly one parameter, and the next line expects it last. The game's own
  // parameters thus keep their indices.
  ASSERT_EQ(layout.params().size(), sim::game::kRootParamCount + 1);
  const pipeline_layout_param& constants = layout.params().back();
  ASSERT_EQ(constants.type, pipeline_layout_param_type::push_constants);
  EXPECT_EQ(constants.push_constants.dx_register_index, starbolt::kInjectionRegister);
  EXPECT_EQ(constants.push_constants.dx_register_space, starbolt::kInjectionSpace);
  EXPECT_EQ(constants.push_constants.count, starbolt::kInjectFieldCount);
}

TEST_P(EmbeddedDxil, IsSealedWithTheDigestTheRuntimeChecks) {
  // Only this test verifies the digest; the others ignore it, so a badly sealed program fails here
  // and can still be examined by the rest.
  EXPECT_TRUE(Read(GetParam(), dxil::DigestCheck::kVerify));
}

TEST_P(EmbeddedDxil, IsAComputeProgramOfEightByEightThreads) {
  const std::optional<dxil::Container> container = Read(GetParam(), dxil::DigestCheck::kIgnore);
  ASSERT_TRUE(container);
  // The stage is stored twice, in the program header and in PSV0, so both copies are checked.
  EXPECT_EQ(container->program.shader_kind, dxil::kComputeStage);
  EXPECT_EQ(container->pipeline_state.shader_stage, dxil::kComputeStage);
  EXPECT_EQ(container->program.shader_model_major, 6u);
  EXPECT_EQ(container->program.shader_model_minor, 6u);
  // The size is optional because short runtime information does not carry it. Stopping here keeps
  // the next line from dereferencing an empty value.
  ASSERT_TRUE(container->pipeline_state.thread_group) << "PSV0 carries no thread-group size";
  EXPECT_EQ(*container->pipeline_state.thread_group, (std::array<uint32_t, 3>{8, 8, 1}));
}

TEST_P(EmbeddedDxil, BindsOnlyWhatTheExtendedRootSignatureProvides) {
  const std::optional<dxil::Container> container = Read(GetParam(), dxil::DigestCheck::kIgnore);
  ASSERT_TRUE(container);
  ASSERT_TRUE(layout_->extended());
  // With no bindings the loop below would pass without having checked anything.
  EXPECT_FALSE(container->pipeline_state.bindings.empty());
  for (const ResourceBinding& binding : container->pipeline_state.bindings) {
    bool provided = false;
    std::string offered;
    for (const RootRange& range : *ranges_) {
      provided = provided || Contains(range, binding);
      // Every range is collected, even after a match, so that a failure can list all the signature
      // offers.
      offered += " " + Describe(range);
    }
    EXPECT_TRUE(provided) << GetParam() << " declares " << Describe(binding)
                          << ", which no range of the root signature holds; it offers" << offered;
  }
}

TEST_P(EmbeddedDxil, HasBitcodeThatLlvmDisassembles) {
  const std::optional<dxil::Container> container = Read(GetParam(), dxil::DigestCheck::kIgnore);
  ASSERT_TRUE(container);
  const fs::path directory = fs::path(LUXARA_TEST_OUTPUT_DIR) / "embedded_dxil";
  fs::create_directories(directory);
  const fs::path bitcode = directory / (std::string(GetParam()) + ".bc");
  const fs::path listing = directory / (std::string(GetParam()) + ".ll");
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before the disassembler opens it.
  std::ofstream(bitcode, std::ios::binary)
      .write(reinterpret_cast<const char*>(container->program.bitcode.data()),
             static_cast<std::streamsize>(container->program.bitcode.size()));
  // Clears a listing left by an earlier run, which could otherwise satisfy the text checks
  // although the tool had written nothing.
  fs::remove(listing);
  const tests::ToolRun run =
      tests::RunTool("llvm-dis-14", "'" + bitcode.string() + "' -o '" + listing.string() + "'");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  std::ifstream file(listing);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // A listing that could not be opened gives an empty text, so it fails here too.
  EXPECT_THAT(text, ::testing::HasSubstr("target triple = \"dxil-ms-dx\""));
  EXPECT_THAT(text, ::testing::HasSubstr("define void @main()"));
}

INSTANTIATE_TEST_SUITE_P(Programs, EmbeddedDxil, ::testing::ValuesIn(kProgramNames),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // The program names consist of letters and digits only, so they can
                           // serve as test names unchanged.
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace luxara::testing
