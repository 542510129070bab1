// The create_pipeline_layout handler as a table of layouts: what each one becomes, and every
// line the handler writes for it.
#include "mods/layout_planning.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "addon/injection_options.h"
#include "host/binding.h"
#include "mods/device_data.h"
#include "mods/shader_log.h"
#include "mods/shader_state.h"
#include "tests/support/log_host.h"
#include "tests/unit/injection/fake_device.h"
#include "tests/unit/injection/layout_params.h"

namespace luxara::testing {
namespace {

using api::descriptor_type;
using api::device_api;
using api::pipeline_layout_param;
using mods::shader::Options;
using mods::shader::ShaderDeviceData;
using mods::shader::State;

// The prefix ends with the opening parenthesis, so each expected text appended to it brings the
// closing one.
constexpr char kOrigin[] = "mods::shader::OnCreatePipelineLayout(";
// Stands for the address of the new parameter array in an expected line.
constexpr char kNewParams[] = "{newParams}";

// These arrays live at namespace scope because the tables in kCases hold pointers to their
// elements. The order is the order of the root indices.
const api::descriptor_range kGameRanges[] = {
    Range(descriptor_type::texture_shader_resource_view, 0, 128),
    Range(descriptor_type::constant_buffer, 0, 14),
    Range(descriptor_type::texture_unordered_access_view, 0, 16),
    Range(descriptor_type::sampler, 0, 16),
};
// Occupies exactly the register the block wants. The next free one is 13 + 1 = 14, which is the
// "actual" index in the refusal line.
const api::descriptor_range kCbvAt13InSpace50[] = {
    Range(descriptor_type::constant_buffer, 13, 1, 50)};
// b5 and every register after it, as a root signature declares an unbounded range.
const api::descriptor_range kUnboundedCbvsFromB5InSpace50[] = {
    Range(descriptor_type::constant_buffer, 5, 0xFFFFFFFF, 50)};
// The same registers as the range above but in space 0, to show that only ranges in the block's
// own space compete with it.
const api::descriptor_range kUnboundedCbvsFromB5InSpace0[] = {
    Range(descriptor_type::constant_buffer, 5, 0xFFFFFFFF, 0)};
const api::descriptor_range kSrvs[] = {Range(descriptor_type::texture_shader_resource_view, 0, 8)};
const api::descriptor_range kGameSrvsOf64[] = {
    Range(descriptor_type::texture_shader_resource_view, 0, 64)};
// Default values are enough, since SameParam compares the pointer to the range array and never
// reaches the sampler.
const api::sampler_desc kLinearSampler{};
const api::descriptor_range_with_static_samplers kStaticSampler[] = {
    {Range(descriptor_type::sampler, 0, 1), &kLinearSampler}};

// The index must be 0 to 3. Two calls with one index point at the same element, which is what
// makes them equal to SameParam.
pipeline_layout_param GameTable(int index) {
  return Table({&kGameRanges[index], 1});
}

// Four tables cost four root dwords, one each, hence the "4 => 25" once 21 values are added.
std::vector<pipeline_layout_param> GameRootSignature() {
  return {GameTable(0), GameTable(1), GameTable(2), GameTable(3)};
}

pipeline_layout_param StaticSamplerPush() {
  return WithStaticSamplers(api::pipeline_layout_param_type::push_descriptors_with_static_samplers,
                            kStaticSampler);
}

// The block as the planning appends it on D3D12 for this game: root constants at b13, space 50.
pipeline_layout_param InjectedRootConstants(uint32_t count) {
  return Constants(13, count, 50);
}

// The arguments keep their order in the vector, so a parameter's position is its root index.
template <typename... Params>
std::vector<pipeline_layout_param> Layout(Params... params) {
  return {params...};
}

// The add-on's filter admits only the game's four tables. A case with any other layout has to
// clear it, or it would be turned down before the budget and register checks it is about.
void NoFilter(Options& options, ShaderDeviceData&) {
  options.layout_filter = nullptr;
}

// One call of the create handler with everything expected of it. The lines are compared with the
// whole log in order, so an empty list means the handler must stay silent.
struct PlanningCase {
  const char* name;
  device_api api;
  std::vector<pipeline_layout_param> params;
  // Runs after the fixture's options and the device data are filled in, so it only needs to state
  // what differs. When null, nothing is changed.
  std::function<void(Options&, ShaderDeviceData&)> adjust;
  std::optional<std::vector<pipeline_layout_param>> result;  // none: the layout is left alone
  std::vector<LoggedLine> lines;
  std::optional<uint32_t> param_count = std::nullopt;  // what the host passes, when not the size
};

// Views at t0 and t1 of space 50. They share the block's space but not its registers, because t
// and b registers are numbered separately.
const api::descriptor_range kExtraSrvs[] = {
    Range(descriptor_type::texture_shader_resource_view, 0, 2, 50)};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlanningCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PlanningCase& c, std::ostream* out) {
  *out << c.name;
}

// Supplies the extras both as tables and as the push descriptor that ends up behind the block on
// D3D12. The descriptor costs one root dword even though its range holds two views: 4 + 21 + 1 =
// 26.
void WithExtraSrvs(Options&, ShaderDeviceData& data) {
  data.descriptor_tables = {{kExtraSrvs[0]}};
  data.descriptor_params = {PushDescriptor(kExtraSrvs[0])};
}

// A D3D12 root signature holds at most 64 dwords: a table takes one, root constants take one per
// value. With 50 in use, 64 - 50 = 14 of the 21 values fit. Vulkan cases count an offset in values
// instead, and the alignment of 4 moves the block behind 6 values to offset 8.
const PlanningCase kCases[] = {
    {"the game's root signature gets the block at root index 4",
     device_api::d3d12,
     GameRootSignature(),
     nullptr,
     Layout(GameTable(0), GameTable(1), GameTable(2), GameTable(3), InjectedRootConstants(21)),
     {{3, std::string(kOrigin) +
              "will insert cbuffer 13 at root_index 4 with slot count 21 creating new size of 5, "
              "root_dwords: 4 => 25, constant_injection_cost: 21, descriptor_injection_cost: 0, "
              "newParams: {newParams} )"}}},
    {"63 root dwords and a one-dword descriptor cost leave no budget",
     device_api::d3d12,
     Layout(Constants(0, 63)),
     [](Options& options, ShaderDeviceData& data) {
       // The 63 constants and the one-dword descriptor fill all 64 dwords, so not even a partial
       // block fits.
       NoFilter(options, data);
       WithExtraSrvs(options, data);
     },
     std::nullopt,
     {{2, std::string(kOrigin) + "no dword budget left for constant injection, root_dwords: 63, "
                                 "descriptor_injection_cost: 1)"}}},
    {"50 root dwords hold 14 of the 21 values",
     device_api::d3d12,
     Layout(Constants(0, 50)),
     NoFilter,
     Layout(Constants(0, 50), InjectedRootConstants(14)),
     {{2, std::string(kOrigin) +
              "shader injection oversized: 21/14, root_dwords: 50, descriptor_injection_cost: 0 )"},
      {3, std::string(kOrigin) +
              "will insert cbuffer 13 at root_index 1 with slot count 21 creating new size of 2, "
              "root_dwords: 50 => 64, constant_injection_cost: 14, descriptor_injection_cost: 0, "
              "newParams: {newParams} )"}}},
    {"without partial injection an oversized block is refused",
     device_api::d3d12,
     Layout(Constants(0, 50)),
     [](Options& options, ShaderDeviceData& data) {
       NoFilter(options, data);
       // The same 50 dwords as in the case before give the same 21/14 warning, but now no layout
       // may follow it.
       options.allow_partial_injection = false;
     },
     std::nullopt,
     {{2,
       std::string(kOrigin) +
           "shader injection oversized: 21/14, root_dwords: 50, descriptor_injection_cost: 0 )"}}},
    {"b13 already used in space 50 is refused",
     device_api::d3d12,
     Layout(Table(kCbvAt13InSpace50)),
     NoFilter,
     std::nullopt,
     {{4, std::string(kOrigin) + "Pipeline layout index mismatch, actual: 14, expected: 13)"}}},
    {"an unbounded range from b5 in space 50 leaves b13 taken",
     device_api::d3d12,
     Layout(Table(kUnboundedCbvsFromB5InSpace50)),
     NoFilter,
     std::nullopt,
     {{4, std::string(kOrigin) +
              "Pipeline layout index mismatch, actual: 4294967295, expected: 13)"}}},
    {"an unbounded range from b5 in space 50 leaves no first free register",
     device_api::d3d12,
     Layout(Table(kUnboundedCbvsFromB5InSpace50)),
     [](Options& options, ShaderDeviceData& data) {
       NoFilter(options, data);
       // With -1 no register is prescribed and the planning looks for the first free one. A range
       // without an end leaves none after it, so the refusal has a different line from the b13
       // case above.
       data.expected_cbuffer_index = -1;
     },
     std::nullopt,
     {{4, std::string(kOrigin) +
              "No constant-buffer register left after the layout's unbounded range)"}}},
    {"an unbounded range in another space does not touch the block's registers",
     device_api::d3d12,
     Layout(Table(kUnboundedCbvsFromB5InSpace0)),
     NoFilter,
     Layout(Table(kUnboundedCbvsFromB5InSpace0), InjectedRootConstants(21)),
     {{3, std::string(kOrigin) +
              "will insert cbuffer 13 at root_index 1 with slot count 21 creating new size of 2, "
              "root_dwords: 1 => 22, constant_injection_cost: 21, descriptor_injection_cost: 0, "
              "newParams: {newParams} )"}}},
    {"root constants the game keeps in space 50 still cost their values on D3D12",
     device_api::d3d12,
     Layout(Constants(0, 10, 50), Constants(1, 40)),
     NoFilter,
     Layout(Constants(0, 10, 50), Constants(1, 40), InjectedRootConstants(14)),
     {{2, std::string(kOrigin) +
              "shader injection oversized: 21/14, root_dwords: 50, descriptor_injection_cost: 0 )"},
      {3, std::string(kOrigin) +
              "will insert cbuffer 13 at root_index 2 with slot count 21 creating new size of 3, "
              "root_dwords: 50 => 64, constant_injection_cost: 14, descriptor_injection_cost: 0, "
              "newParams: {newParams} )"}}},
    {"push descriptors with static samplers move up by one",
     device_api::d3d12,
     Layout(Table(kSrvs), StaticSamplerPush()),
     NoFilter,
     Layout(Table(kSrvs), InjectedRootConstants(21), StaticSamplerPush()),
     {{3, std::string(kOrigin) +
              "will insert cbuffer 13 at root_index 1 with slot count 21 creating new size of 3, "
              "root_dwords: 1 => 22, constant_injection_cost: 21, descriptor_injection_cost: 0, "
              "newParams: {newParams} )"}}},
    {"extra descriptors follow the block",
     device_api::d3d12,
     GameRootSignature(),
     WithExtraSrvs,
     Layout(GameTable(0), GameTable(1), GameTable(2), GameTable(3), InjectedRootConstants(21),
            PushDescriptor(kExtraSrvs[0])),
     {{3, std::string(kOrigin) +
              "will insert cbuffer 13 at root_index 4 with slot count 21, will insert descriptor "
              "type texture_shader_resource_view at root_index 5 mapped to register 0 space 50 "
              "count 2 creating new size of 6, root_dwords: 4 => 26, constant_injection_cost: 21, "
              "descriptor_injection_cost: 1, newParams: {newParams} )"}}},
    {"the filter rejects three of the game's tables",
     device_api::d3d12,
     Layout(GameTable(0), GameTable(1), GameTable(2)),
     nullptr,
     std::nullopt,
     {}},
    {"the filter rejects 64 texture views where the game has 128",
     device_api::d3d12,
     Layout(Table(kGameSrvsOf64), GameTable(1), GameTable(2), GameTable(3)),
     nullptr,
     std::nullopt,
     {}},
    {"a parameter count of 0xFFFFFFFF is refused",
     device_api::d3d12,
     GameRootSignature(),
     nullptr,
     std::nullopt,
     {{4, std::string(kOrigin) + "Wrong param count: 4294967295)"}},
     0xFFFFFFFF},
    {"an empty layout is skipped",
     device_api::d3d12,
     GameRootSignature(),
     nullptr,
     std::nullopt,
     {{4, std::string(kOrigin) + "Skipping empty pipeline layout creation)"}},
     0},
    {"existing push constants are refused unless allowed",
     device_api::d3d12,
     Layout(Constants(0, 4)),
     [](Options& options, ShaderDeviceData& data) {
       NoFilter(options, data);
       // The budget would suffice, 4 + 21 = 25 dwords, so the refusal comes from this option
       // alone.
       options.allow_existing_push_constants = false;
     },
     std::nullopt,
     {{2, std::string(kOrigin) +
              "Pipeline layout already has push constants: 1 with cbv_index: 13)"}}},
    {"Vulkan appends an aligned range for the stages no range covers",
     device_api::vulkan,
     Layout(Table(kSrvs), Constants(0, 6, 0, 0, api::shader_stage::vertex)),
     NoFilter,
     Layout(Table(kSrvs), Constants(0, 6, 0, 0, api::shader_stage::vertex),
            Constants(13, 21, 50, 8, static_cast<api::shader_stage>(0x30))),
     {{3, std::string(kOrigin) +
              "will insert push constants  at root_index 2 with slot count 21 creating new size "
              "of 3, vulkan_binding_offset: 8, newParams: {newParams} )"}}},
    {"Vulkan extends a range every required stage sees",
     device_api::vulkan,
     Layout(Constants(0, 4, 0, 0, api::shader_stage::all)),
     [](Options& options, ShaderDeviceData& data) {
       NoFilter(options, data);
       // The option that refuses the D3D12 layout does not stop this one: the block joins the
       // existing range instead of adding another. The range grows from 4 to 25 values and the
       // block starts at offset 4.
       options.allow_existing_push_constants = false;
     },
     Layout(Constants(0, 25, 0, 0, api::shader_stage::all)),
     {{3, std::string(kOrigin) +
              "will insert push constants  at root_index 0 with slot count 21 creating new size "
              "of 1, vulkan_binding_offset: 4, newParams: {newParams} )"}}},
};

// The new array's address is known only after the handler has run, so the table carries a
// placeholder that is filled in here. Only the first occurrence is replaced, and a text without
// one, such as a refusal, comes back unchanged.
std::string WithAddress(std::string text, const void* address) {
  const size_t at = text.find(kNewParams);
  if (at != std::string::npos) {
    // The array size includes the terminating zero, which is not part of the text to replace.
    text.replace(at, sizeof(kNewParams) - 1, mods::shader::AddressDecimal(address));
  }
  return text;
}

// The TEST_F tests further down share this fixture without a parameter, so neither they nor SetUp
// may call GetParam().
class LayoutPlanning : public ::testing::TestWithParam<PlanningCase> {
 protected:
  void SetUp() override {
    State().options = {};
    mods::shader::State().options = starbolt::InjectionOptions();
    // Has to follow the assignment of the add-on's options, which replaces them all and carries a
    // slot count of 0.
    State().options.injection_slot_count = 21;
    // The cases plan the framework's partial injection too, which the add-on itself turns off;
    // the case without it says so.
    State().options.allow_partial_injection = true;
    // The log is shared between tests, and each test compares it in full, so earlier lines must be
    // gone.
    LogHost::Instance().Clear();
  }
  void TearDown() override {
    State().options = {};
    // Each call removes one kept array from this thread. Draining them all keeps a plan that a
    // test left behind from being taken for the next test's.
    while (mods::shader::TakeNewestKeptLayout()) {
    }
  }
};

// Runs one row through the handler, then checks three things together: the returned parameters,
// whether an array was kept on the thread, and the exact log.
TEST_P(LayoutPlanning, ExtendsOrRefusesWithItsLines) {
  const PlanningCase& c = GetParam();
  FakeDevice device(c.api);
  ShaderDeviceData data;
  // The handler takes the register and space from the device's data, not from the options, so they
  // are set here.
  data.expected_cbuffer_index = 13;
  data.injection_space = 50;
  // Calling an empty std::function throws, and several rows have none.
  if (c.adjust) {
    c.adjust(State().options, data);
  }
  mods::shader::AttachShaderDeviceData(&device, &data);
  std::vector<pipeline_layout_param> game = c.params;
  pipeline_layout_param* params = game.data();
  // Two rows pass a count that differs from the array's size. For 0xFFFFFFFF the handler must
  // refuse before it walks the parameters, since only four exist.
  uint32_t count = c.param_count.value_or(static_cast<uint32_t>(game.size()));

  // Count and pointer are passed by reference, and the handler overwrites both when it extends the
  // layout.
  const bool replaced = mods::shader::OnCreatePipelineLayout(&device, count, params);
  // The device and its data are locals, so the link between them must be gone before the test
  // ends. It comes ahead of the assertions because a failing ASSERT returns at once.
  mods::shader::DetachShaderDeviceData(&device);

  ASSERT_EQ(replaced, c.result.has_value());
  if (replaced) {
    // The extension must be a new array; the game's own one is not to be grown or edited in place.
    ASSERT_NE(params, game.data());
    // The loop indexes both arrays by this count, so a mismatch has to end the test here.
    ASSERT_EQ(count, c.result->size());
    for (size_t i = 0; i < count; ++i) {
      EXPECT_TRUE(SameParam(params[i], (*c.result)[i]))
          << "parameter " << i << ": " << Describe(params[i]) << ", expected "
          << Describe((*c.result)[i]);
    }
    // The array stays alive on this thread for the init handler to take over.
    const auto kept = mods::shader::TakeNewestKeptLayout();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->params.data(), params);
  } else {
    // A refusal leaves the host's pointer as it was and keeps nothing for the init handler.
    EXPECT_EQ(params, game.data());
    EXPECT_FALSE(mods::shader::TakeNewestKeptLayout().has_value());
  }
  std::vector<LoggedLine> expected;
  for (const LoggedLine& line : c.lines) {
    // After an extension `params` already points at the new array, which is the address the
    // handler logged.
    expected.push_back({line.level, WithAddress(line.text, params)});
  }
  EXPECT_EQ(LogHost::Instance().Lines(), expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutPlanning, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PlanningCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             // Test names may hold only letters, digits and underscores, so "the
                             // game's" becomes "the_game_s". Names that differ only in punctuation
                             // would collide. The cast is needed because isalnum is undefined for
                             // negative char values.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// The add-on's own options on the game's root signature: the block lands in the programs' space
// (generated/injection_register.h). The game's space 0 could not take it, since the game's
// constant-buffer table already covers b0 to b13 there: that is why the block has a space of its
// own, 50 where DXC builds the programs, 31 where Mesa does.
TEST_F(LayoutPlanning, TheAddOnsSpaceExtendsTheGamesRootSignatureWhereSpace0CannotBe) {
  struct SpaceCase {
    uint32_t space;
    bool extended;
  };
  // Only the space differs between the two rounds. Each has its own device, data and copy of the
  // root signature, so the first cannot influence the second.
  for (const SpaceCase c : {SpaceCase{starbolt::kInjectionSpace, true}, SpaceCase{0, false}}) {
    FakeDevice device(device_api::d3d12);
    ShaderDeviceData data;
    data.expected_cbuffer_index = static_cast<int32_t>(starbolt::kInjectionRegister);
    data.injection_space = c.space;
    mods::shader::AttachShaderDeviceData(&device, &data);
    std::vector<pipeline_layout_param> game = GameRootSignature();
    pipeline_layout_param* params = game.data();
    uint32_t count = 4;
    EXPECT_EQ(mods::shader::OnCreatePipelineLayout(&device, count, params), c.extended)
        << "space " << c.space;
    mods::shader::DetachShaderDeviceData(&device);
    if (c.extended) {
      ASSERT_EQ(count, 5u);
      EXPECT_TRUE(SameParam(params[4],
                            Constants(starbolt::kInjectionRegister, 21, starbolt::kInjectionSpace)))
          << Describe(params[4]);
      // Takes the kept array off the thread. The refused round has none to take.
      EXPECT_TRUE(mods::shader::TakeNewestKeptLayout().has_value());
    }
  }
  // If the space were 0, the two rows above would demand opposite results for the same layout.
  EXPECT_NE(starbolt::kInjectionSpace, 0u);
}

TEST_F(LayoutPlanning, DeviceWithoutDataIsRefusedAtErrorLevel) {
  // No data is attached to this device, so the handler's lookup comes up empty. It must then
  // refuse and log at level 1, with the device's handle in the text.
  FakeDevice device(device_api::d3d12);
  std::vector<pipeline_layout_param> game = GameRootSignature();
  pipeline_layout_param* params = game.data();
  uint32_t count = 4;
  EXPECT_FALSE(mods::shader::OnCreatePipelineLayout(&device, count, params));
  EXPECT_EQ(LogHost::Instance().Lines(),
            std::vector<LoggedLine>({{1, std::string(kOrigin) + "Device data not found on " +
                                             mods::shader::HandleText(&device) + ")"}}));
}

}  // namespace
}  // namespace luxara::testing

namespace luxara::testing {
namespace {

// Two extra Vulkan sets: a sampler at binding 9 of set 0, a constant buffer at binding 0 of set 1.
void WithTwoExtraSets(ShaderDeviceData& data, uint32_t set0_count) {
  // The fourth and fifth arguments are space and binding: the sampler sits at register 9, space 0,
  // binding 9. One test passes a count of 1, which can be merged, the other 2, which is refused.
  data.descriptor_tables = {{Range(descriptor_type::sampler, 9, set0_count, 0, 9)},
                            {Range(descriptor_type::constant_buffer, 0, 1, 1, 0)}};
  // The parameters point into the tables just stored, so those must not be resized or replaced
  // afterwards.
  data.descriptor_params = {Table(data.descriptor_tables[0]), Table(data.descriptor_tables[1])};
}

// Set 0 exists in the game's layout, so its extra range is merged there. Set 1 does not, so it is
// appended after the push constants.
TEST_F(LayoutPlanning, VulkanMergesExtraSetsIntoTheGamesAndAppendsTheRest) {
  State().options.layout_filter = nullptr;
  FakeDevice device(device_api::vulkan);
  ShaderDeviceData data;
  data.expected_cbuffer_index = 13;
  data.injection_space = 50;
  WithTwoExtraSets(data, 1);
  mods::shader::AttachShaderDeviceData(&device, &data);
  std::vector<pipeline_layout_param> game = {Table(kSrvs)};
  pipeline_layout_param* params = game.data();
  uint32_t count = 1;

  ASSERT_TRUE(mods::shader::OnCreatePipelineLayout(&device, count, params));
  mods::shader::DetachShaderDeviceData(&device);

  // One game set with the merged range, one push-constant range and one appended set make three.
  ASSERT_EQ(count, 3u);
  ASSERT_EQ(params[0].type, api::pipeline_layout_param_type::descriptor_table);
  ASSERT_EQ(params[0].descriptor_table.count, 2u);
  EXPECT_TRUE(SameRange(params[0].descriptor_table.ranges[0], kSrvs[0]));
  // Compared by value, because the merged table has a range array of its own.
  EXPECT_TRUE(SameRange(params[0].descriptor_table.ranges[1], data.descriptor_tables[0][0]));
  // The game has no push constants here, so the block starts at offset 0.
  EXPECT_TRUE(SameParam(params[1], Constants(13, 21, 50, 0, static_cast<api::shader_stage>(0x30))));
  // SameParam compares pointers, so this also shows that the appended set still refers to the
  // device data's own table.
  EXPECT_TRUE(SameParam(params[2], data.descriptor_params[1]));
  EXPECT_EQ(LogHost::Instance().Lines(),
            std::vector<LoggedLine>(
                {{3, std::string(kOrigin) +
                         "will insert push constants  at root_index 1 with slot count 21, will "
                         "insert vulkan descriptor sets from 2 count 2 creating new size of 3, "
                         "vulkan_binding_offset: 0, descriptor_sets: 2, newParams: " +
                         mods::shader::AddressDecimal(params) + " )"}}));
  // The merged ranges live with the kept array.
  const auto kept = mods::shader::TakeNewestKeptLayout();
  ASSERT_TRUE(kept.has_value());
  // The kept ranges are indexed like the parameters, so entry 0 backs the merged set at index 0.
  // Were it released earlier, the parameter would point at freed memory.
  EXPECT_EQ(kept->ranges[0].data(), params[0].descriptor_table.ranges);
}

TEST_F(LayoutPlanning, VulkanSetThatCannotBeMergedRefusesTheLayout) {
  State().options.layout_filter = nullptr;
  FakeDevice device(device_api::vulkan);
  ShaderDeviceData data;
  data.injection_space = 50;
  // The sampler count of 2 is what sets these extra sets apart from the ones merged above.
  WithTwoExtraSets(data, 2);
  mods::shader::AttachShaderDeviceData(&device, &data);
  std::vector<pipeline_layout_param> game = {Table(kSrvs)};
  pipeline_layout_param* params = game.data();
  uint32_t count = 1;

  EXPECT_FALSE(mods::shader::OnCreatePipelineLayout(&device, count, params));
  mods::shader::DetachShaderDeviceData(&device);
  // The conflict must leave the game's array in place, with no half-merged layout handed back.
  EXPECT_EQ(params, game.data());
  EXPECT_EQ(LogHost::Instance().Lines(),
            std::vector<LoggedLine>(
                {{1, "mods::shader::OnCreatePipelineLayout(Vulkan descriptor binding conflict)"}}));
}

}  // namespace
}  // namespace luxara::testing
