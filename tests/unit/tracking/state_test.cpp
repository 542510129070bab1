// The command-list state records: which pipeline each stage runs per API, forgetting and
// resetting, and what lists of every API record beside their pipelines.
#include "utils/state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "tests/unit/tracking/fakes.h"
#include "tests/unit/tracking/tracking_host.h"
#include "utils/pipeline.h"
#include "utils/use_reason.h"

namespace luxara::utils::state {
namespace {

using pipeline::PipelineKind;
using reshade::api::addon_event;
using reshade::api::device_api;
using reshade::api::pipeline_stage;
using testing::FakeCommandList;
using testing::FakeDevice;
using testing::TrackingHost;

// Made-up handles with no pipeline behind them. They are nonzero because handle 0 is the answer
// for a stage with nothing recorded, and they differ so that an answer shows which bind it came
// from.
constexpr reshade::api::pipeline kGraphicsPipeline{0x100};
constexpr reshade::api::pipeline kComputePipeline{0x200};

// The tests call the state handlers directly on fake lists instead of sending host events, so a
// handler can be tested even when the chosen option leaves its event unregistered.
class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The option is set before attaching. With it, attaching registers the pipeline bind and the
    // list lifecycle but not viewports, constants, tables or vertex buffers, which the
    // registration test below counts.
    SetOption(Option::kTrackPipelines);
    Use(utils::kAttach);
  }
  void TearDown() override { Use(utils::kDetach); }

  // A command list of a device of `api` with its record.
  struct List {
    // The device must stay declared before the command list: members are built in declaration
    // order, and the list is given the device's address. The destructor body runs before either
    // member goes, so the record is released while its list still exists.
    explicit List(device_api api) : device(api), cmd(&device) { OnInitCommandList(&cmd); }
    ~List() { OnDestroyCommandList(&cmd); }
    // Dereferences without a check, so it holds only while the list has its record, which the
    // constructor and destructor guarantee for the lifetime of this struct.
    CommandListState& state() { return *GetState(&cmd); }
    FakeDevice device;
    FakeCommandList cmd;
  };
};

TEST_F(StateTest, RecordIsAttachedAtInitAndFreedAtDestroy) {
  FakeDevice device;
  FakeCommandList cmd(&device);
  // Looking up a list that was never initialised answers null; the lookup does not create a
  // record.
  EXPECT_EQ(GetState(&cmd), nullptr);
  OnInitCommandList(&cmd);
  ASSERT_NE(GetState(&cmd), nullptr);
  EXPECT_EQ(GetState(&cmd)->api, device_api::d3d12);
  OnDestroyCommandList(&cmd);
  EXPECT_EQ(GetState(&cmd), nullptr);
}

TEST_F(StateTest, AReusedCommandListAddressFindsItsNewRecord) {
  // The host may give a destroyed command list's address to a new one, on another thread or
  // this one: a record remembered for that address must not outlive the old list.
  FakeDevice device;
  // One object is initialised, destroyed and initialised again, which gives the same address two
  // lives without depending on the allocator to hand it out twice.
  FakeCommandList cmd(&device);
  OnInitCommandList(&cmd);
  OnBindPipeline(&cmd, pipeline_stage::compute_shader, kComputePipeline, PipelineKind::kCompute);
  ASSERT_EQ(GetPipeline(*GetState(&cmd), pipeline_stage::compute_shader), kComputePipeline);
  OnDestroyCommandList(&cmd);

  OnInitCommandList(&cmd);
  ASSERT_NE(GetState(&cmd), nullptr);
  // Handle 0 shows that the second life starts from an empty record: the compute bind of the first
  // life is gone.
  EXPECT_EQ(GetPipeline(*GetState(&cmd), pipeline_stage::compute_shader).handle, 0u);
  OnDestroyCommandList(&cmd);

  // A list first seen without a record, given one later, is found with it.
  FakeCommandList late(&device);
  // This failed lookup is part of the case: if the absence were remembered for the address, the
  // lookup after the init would still answer null.
  EXPECT_EQ(GetState(&late), nullptr);
  OnInitCommandList(&late);
  EXPECT_NE(GetState(&late), nullptr);
  OnDestroyCommandList(&late);
}

// On these two APIs the record has one compute slot and one graphics slot. Binding one must leave
// the other alone, and a graphics bind answers for each of the shader stages asked below.
TEST_F(StateTest, ComputeAndGraphicsSlotsAnswerTheirStagesOnD3D12AndVulkan) {
  for (device_api api : {device_api::d3d12, device_api::vulkan}) {
    List list(api);
    OnBindPipeline(&list.cmd, pipeline_stage::compute_shader, kComputePipeline,
                   PipelineKind::kCompute);
    EXPECT_EQ(GetPipeline(list.state(), pipeline_stage::compute_shader), kComputePipeline);
    EXPECT_EQ(GetPipeline(list.state(), pipeline_stage::pixel_shader).handle, 0u);
    OnBindPipeline(&list.cmd, pipeline_stage::all_graphics, kGraphicsPipeline,
                   PipelineKind::kGraphics);
    for (auto stage : {pipeline_stage::vertex_shader, pipeline_stage::pixel_shader,
                       pipeline_stage::mesh_shader, pipeline_stage::amplification_shader}) {
      EXPECT_EQ(GetPipeline(list.state(), stage), kGraphicsPipeline);
    }
    EXPECT_EQ(GetPipeline(list.state(), pipeline_stage::compute_shader), kComputePipeline);
    // The output merger is not a shader stage, so it gets handle 0 even though a graphics pipeline
    // is bound.
    EXPECT_EQ(GetPipeline(list.state(), pipeline_stage::output_merger).handle, 0u);
    PipelineSlot slot;
    GetPipeline(list.state(), pipeline_stage::compute_shader, &slot);
    EXPECT_EQ(slot.kind, PipelineKind::kCompute);
    // The compute bind was the first on this list and took serial 1. The graphics bind that came
    // after it did not renumber the compute slot.
    EXPECT_EQ(slot.serial, 1u);
  }
}

// On these APIs the stage mask picks the slots, not the kind: each case passes kGraphics, yet the
// first one binds compute_shader and must be found under compute_shader.
TEST_F(StateTest, StageAtATimeApisFillTheSlotsTheirMaskNames) {
  struct Case {
    device_api api;
    pipeline_stage bound;
    pipeline_stage asked;
    bool answers;
  };
  // Direct3D 11 binds a geometry shader with stream output as a geometry shader, so there the
  // stream_output bind answers for that stage, while the same mask on OpenGL does not. Direct3D 9
  // has no compute stage, so even a bind to all stages leaves compute unanswered.
  const Case cases[] = {
      {device_api::d3d11, pipeline_stage::compute_shader, pipeline_stage::compute_shader, true},
      {device_api::d3d11, pipeline_stage::stream_output, pipeline_stage::geometry_shader, true},
      {device_api::opengl, pipeline_stage::stream_output, pipeline_stage::geometry_shader, false},
      {device_api::d3d10, pipeline_stage::pixel_shader, pipeline_stage::vertex_shader, false},
      {device_api::d3d9, pipeline_stage::all, pipeline_stage::pixel_shader, true},
      {device_api::d3d9, pipeline_stage::all, pipeline_stage::compute_shader, false},
  };
  for (const Case& c : cases) {
    List list(c.api);
    OnBindPipeline(&list.cmd, c.bound, kGraphicsPipeline, PipelineKind::kGraphics);
    EXPECT_EQ(GetPipeline(list.state(), c.asked).handle, c.answers ? kGraphicsPipeline.handle : 0)
        << static_cast<uint32_t>(c.api) << " " << static_cast<uint32_t>(c.asked);
  }
}

// Checked on one API with a slot per bind point and one with a slot per stage, since the same call
// has to clear both layouts of the record.
TEST_F(StateTest, AllStagesWithPipelineZeroForgetsEveryPipeline) {
  for (device_api api : {device_api::d3d12, device_api::d3d11}) {
    List list(api);
    OnBindPipeline(&list.cmd, pipeline_stage::compute_shader, kComputePipeline,
                   PipelineKind::kCompute);
    OnBindPipeline(&list.cmd, pipeline_stage::pixel_shader, kGraphicsPipeline,
                   PipelineKind::kGraphics);
    OnBindPipeline(&list.cmd, pipeline_stage::all, {0}, PipelineKind::kUnknown);
    EXPECT_EQ(GetPipeline(list.state(), pipeline_stage::compute_shader).handle, 0u);
    EXPECT_EQ(GetPipeline(list.state(), pipeline_stage::pixel_shader).handle, 0u);
  }
}

TEST_F(StateTest, ABindOfUnknownKindLeavesNoSlotNamingAnOldPipeline) {
  // A pipeline whose stages mix graphics and compute has no kind: whichever bind point it took,
  // later commands must not be matched against what was bound before it.
  for (device_api api : {device_api::d3d12, device_api::vulkan}) {
    List list(api);
    OnBindPipeline(&list.cmd, pipeline_stage::compute_shader, kComputePipeline,
                   PipelineKind::kCompute);
    OnBindPipeline(&list.cmd, pipeline_stage::all_graphics, kGraphicsPipeline,
                   PipelineKind::kGraphics);
    // Handle 0x300 is recorded in neither slot. The three stages asked below answer 0, which tells
    // a caller that the pipeline is not known, instead of naming either the old pipeline or one
    // that may belong to the other bind point.
    OnBindPipeline(&list.cmd, pipeline_stage::all, {0x300}, PipelineKind::kUnknown);
    for (auto stage : {pipeline_stage::compute_shader, pipeline_stage::pixel_shader,
                       pipeline_stage::vertex_shader}) {
      EXPECT_EQ(GetPipeline(list.state(), stage).handle, 0u)
          << static_cast<uint32_t>(api) << " " << static_cast<uint32_t>(stage);
    }
    // The next bind of a known kind is recorded again.
    OnBindPipeline(&list.cmd, pipeline_stage::compute_shader, kComputePipeline,
                   PipelineKind::kCompute);
    EXPECT_EQ(GetPipeline(list.state(), pipeline_stage::compute_shader), kComputePipeline);
  }
}

// A reset empties the record but does not detach it: list.state() is still valid afterwards, and
// the next bind is recorded without another OnInitCommandList.
TEST_F(StateTest, ResetClearsEverythingUntilTheNextBind) {
  List list(device_api::d3d12);
  OnBindPipeline(&list.cmd, pipeline_stage::compute_shader, kComputePipeline,
                 PipelineKind::kCompute);
  const reshade::api::resource_view rtv{0x77};
  OnBindRenderTargetsAndDepthStencil(&list.cmd, 1, &rtv, {0x78});
  OnResetCommandList(&list.cmd);
  EXPECT_EQ(GetPipeline(list.state(), pipeline_stage::compute_shader).handle, 0u);
  // The body is a variant with one alternative per kind of record; std::get throws if this list
  // was not given the Direct3D 12 one.
  const auto& body = std::get<D3D12State>(list.state().body);
  EXPECT_EQ(body.bound.render_target_count, 0u);
  // The counter behind the slot serials starts over as well, so serials can be compared only
  // between two resets of a list.
  EXPECT_EQ(body.pipeline_serial, 0u);
  OnBindPipeline(&list.cmd, pipeline_stage::compute_shader, kComputePipeline,
                 PipelineKind::kCompute);
  EXPECT_EQ(GetPipeline(list.state(), pipeline_stage::compute_shader), kComputePipeline);
}

TEST_F(StateTest, ViewportsOutOfRangeLeaveTheRecordUnchanged) {
  List list(device_api::d3d12);
  // One element more than the 16 slots of a Direct3D 12 record, so the call with count 17 has real
  // memory behind it and is refused for its count alone.
  reshade::api::viewport viewports[17] = {};
  viewports[0].width = 1920;
  OnBindViewports(&list.cmd, 0, 1, viewports);
  viewports[0].width = 640;
  // Direct3D 12 sets viewports from index 0, so a first index of 1 is refused. The width was
  // changed to 640 beforehand, which would show up if this call or the next one wrote anything.
  OnBindViewports(&list.cmd, 1, 1, viewports);
  OnBindViewports(&list.cmd, 0, 17, viewports);
  const BoundState& body = BoundOf(list.state());
  // valid_viewports is a bit mask, not a count: bit 0 alone is 1. The call with 17 viewports is
  // refused whole; its first 16 are not taken, or the width would read 640.
  EXPECT_EQ(body.valid_viewports, 1u);
  EXPECT_EQ(body.viewports[0].width, 1920.0f);
  OnBindViewports(&list.cmd, 0, 2, viewports);
  // Two viewports from index 0 set bits 0 and 1, giving 3. The reference taken earlier sees the
  // change because the record is updated in place.
  EXPECT_EQ(body.valid_viewports, 3u);
  EXPECT_EQ(body.viewports[0].width, 640.0f);
}

// A call that must be refused, with the API whose record it is made on. The name becomes part of
// the test's name, so it may hold only letters and digits, or underscores, and must be unique in
// the suite.
struct OverflowCase {
  const char* name;
  device_api api;
  std::function<void(FakeCommandList&)> call;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const OverflowCase& c, std::ostream* out) {
  *out << c.name;
}

class OverflowingInputs : public StateTest, public ::testing::WithParamInterface<OverflowCase> {};

// Firsts and counts whose sums wrap in 32 bits, or that name more than a record holds, are
// refused before anything is read or written: the record stays byte for byte as it was, and
// nothing past the two-element arguments is read (which asan would report).
TEST_P(OverflowingInputs, LeaveTheRecordAsItWas) {
  List list(GetParam().api);
  // The stage mask that the root handlers record under the compute bind point, roots[1]. A mask
  // covering only part of a bind point would not fill a slot there, as
  // RootBindingsFollowTheirLayout shows.
  const auto compute = static_cast<reshade::api::shader_stage>(0x3F20);
  const uint32_t values[16] = {};
  // The record is filled first so that a wrong write has something to damage: a compute pipeline,
  // 16 root constants for parameter 0 where root bindings are kept, and on Direct3D 11 a pixel
  // constant buffer in slot 3.
  OnBindPipeline(&list.cmd, pipeline_stage::compute_shader, kComputePipeline,
                 PipelineKind::kCompute);
  OnPushConstants(&list.cmd, compute, {0x5}, 0, 0, 16, values);
  const reshade::api::buffer_range cbv{{0x9}, 0, 256};
  OnPushDescriptors(&list.cmd, reshade::api::shader_stage::pixel, {0x5}, 0,
                    {{0}, 3, 0, 1, reshade::api::descriptor_type::constant_buffer, &cbv});
  // The bytes are taken from the record itself and compared with the same object after the call,
  // never with a second, equal object. That is why padding bytes may take part in the comparison.
  const CommandListState& record = list.state();
  std::vector<unsigned char> before(sizeof(CommandListState));
  std::memcpy(before.data(), &record, before.size());

  FakeCommandList& cmd = list.cmd;
  GetParam().call(cmd);

  EXPECT_EQ(std::memcmp(before.data(), &record, before.size()), 0);
}

// Two of everything: a handler that reads past them reads past the heap block.
template <class T>
std::vector<T> Two() {
  // The elements are zero-initialised and live on the heap. The temporary vector lasts until the
  // end of the full expression that makes it, so the data() pointers passed to a handler stay
  // valid for the whole call.
  return std::vector<T>(2);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, OverflowingInputs,
    ::testing::Values(
        OverflowCase{"ListedViewportsWhoseEndWraps", device_api::vulkan,
                     [](FakeCommandList& cmd) {
                       // 0xFFFFFFFF + 2 is 1 in 32 bits, so a check that only compared the sum
                       // with the limit would let this through.
                       OnBindViewports(&cmd, 0xFFFFFFFF, 2, Two<reshade::api::viewport>().data());
                     }},
        OverflowCase{"ListedScissorsPastTheLongestList", device_api::d3d9,
                     [](FakeCommandList& cmd) {
                       // No wrap here: the end is kMaxListedViewports + 1, one past the longest
                       // list. The first rectangle would still fit, but the call is refused as a
                       // whole.
                       OnBindScissorRects(&cmd, kMaxListedViewports - 1, 2,
                                          Two<reshade::api::rect>().data());
                     }},
        OverflowCase{"ListedViewportsOfCountMax", device_api::opengl,
                     [](FakeCommandList& cmd) {
                       // With first index 0 the end does not wrap; the count alone exceeds what a
                       // list may hold, and must be refused before the list grows or the two
                       // elements are read.
                       OnBindViewports(&cmd, 0, 0xFFFFFFFF, Two<reshade::api::viewport>().data());
                     }},
        OverflowCase{"ViewportsOfCountMax", device_api::d3d12,
                     [](FakeCommandList& cmd) {
                       // The same count against the fixed 16 slots, which is a different body and
                       // a different limit from the growing lists above.
                       OnBindViewports(&cmd, 0, 0xFFFFFFFF, Two<reshade::api::viewport>().data());
                     }},
        OverflowCase{"ScissorsOfCountMax", device_api::d3d12,
                     [](FakeCommandList& cmd) {
                       OnBindScissorRects(&cmd, 0, 0xFFFFFFFF, Two<reshade::api::rect>().data());
                     }},
        OverflowCase{"VertexBuffersWhoseEndWraps", device_api::d3d12,
                     [](FakeCommandList& cmd) {
                       // 1 + 0xFFFFFFFF is 0 in 32 bits. Three parallel arrays are passed, and
                       // reading any one of them past its second element would leave its block.
                       OnBindVertexBuffers(&cmd, 1, 0xFFFFFFFF,
                                           Two<reshade::api::resource>().data(),
                                           Two<uint64_t>().data(), Two<uint32_t>().data());
                     }},
        OverflowCase{"VertexBuffersFromTheLastFirst", device_api::d3d12,
                     [](FakeCommandList& cmd) {
                       // The wrap from the other side: a small count with the largest first index,
                       // 0xFFFFFFFF + 2 = 1.
                       OnBindVertexBuffers(&cmd, 0xFFFFFFFF, 2,
                                           Two<reshade::api::resource>().data(),
                                           Two<uint64_t>().data(), Two<uint32_t>().data());
                     }},
        OverflowCase{"DescriptorTablesWhoseEndWraps", device_api::d3d12,
                     [](FakeCommandList& cmd) {
                       // 2 + 0xFFFFFFFF is 1 in 32 bits. The layout is the 0x5 already recorded,
                       // because a different layout would forget the recorded root bindings and so
                       // change the record for another reason.
                       OnBindDescriptorTables(&cmd, reshade::api::shader_stage::all_compute, {0x5},
                                              2, 0xFFFFFFFF,
                                              Two<reshade::api::descriptor_table>().data());
                     }},
        OverflowCase{"RenderTargetsOfCountMax", device_api::d3d12,
                     [](FakeCommandList& cmd) {
                       OnBindRenderTargetsAndDepthStencil(
                           &cmd, 0xFFFFFFFF, Two<reshade::api::resource_view>().data(), {0});
                     }},
        OverflowCase{"RenderPassOfCountMax", device_api::d3d12,
                     [](FakeCommandList& cmd) {
                       // A render pass brings its targets in its own descriptions, not as plain
                       // views, so its count needs its own limit. The null pointer means that the
                       // pass has no depth-stencil description.
                       OnBeginRenderPass(&cmd, 0xFFFFFFFF,
                                         Two<reshade::api::render_pass_render_target_desc>().data(),
                                         nullptr);
                     }},
        OverflowCase{"ConstantsAtTheLastParameter", device_api::d3d12,
                     [](FakeCommandList& cmd) {
                       // The parameter is also a bit position in the 64-bit valid mask, where a
                       // shift by 64 or more is undefined, and adding 1 to it gives 0. It must be
                       // refused before either is done.
                       OnPushConstants(&cmd, static_cast<reshade::api::shader_stage>(0x3F20), {0x5},
                                       0xFFFFFFFF, 0, 2, Two<uint32_t>().data());
                     }},
        OverflowCase{"ConstantsWhoseEndInThePoolWraps", device_api::d3d12,
                     [](FakeCommandList& cmd) {
                       // 16 values are in the pool: 16 + 0xFFFFFFF0 is 0 in 32 bits.
                       OnPushConstants(&cmd, static_cast<reshade::api::shader_stage>(0x3F20), {0x5},
                                       1, 0, 0xFFFFFFF0, Two<uint32_t>().data());
                     }},
        OverflowCase{"ConstantsBeyondTheRootBudget", device_api::d3d12,
                     [](FakeCommandList& cmd) {
                       // A root signature holds at most 64 dwords, so 65 constants for one
                       // parameter can never be valid. Nothing wraps here; the count is simply one
                       // too many.
                       OnPushConstants(&cmd, static_cast<reshade::api::shader_stage>(0x3F20), {0x5},
                                       2, 0, 65, Two<uint32_t>().data());
                     }},
        OverflowCase{
            "DescriptorsAtTheLastParameter", device_api::d3d12,
            [](FakeCommandList& cmd) {
              // The parameter limit again, on the descriptor path: the count of one is fine, so
              // only the parameter can cause the refusal.
              OnPushDescriptors(
                  &cmd, static_cast<reshade::api::shader_stage>(0x3F20), {0x5}, 0xFFFFFFFF,
                  {{0}, 0, 0, 1, reshade::api::descriptor_type::sampler, Two<uint64_t>().data()});
            }},
        OverflowCase{"D3D11ConstantBuffersWhoseSlotsWrap", device_api::d3d11,
                     [](FakeCommandList& cmd) {
                       // Four buffers from slot 0xFFFFFFFE end at 2 in 32 bits: the third and
                       // fourth would land in slots 0 and 1. Only two ranges are passed, so
                       // reading all four would also leave the block.
                       OnPushDescriptors(&cmd, reshade::api::shader_stage::pixel, {0x5}, 0,
                                         {{0},
                                          0xFFFFFFFE,
                                          0,
                                          4,
                                          reshade::api::descriptor_type::constant_buffer,
                                          Two<reshade::api::buffer_range>().data()});
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateTest, NestedRenderPassesRecordOnlyTheOutermost) {
  List list(device_api::d3d12);
  const reshade::api::render_pass_render_target_desc outer[1] = {{{0x10}, 0, 0, {}}};
  const reshade::api::render_pass_render_target_desc inner[2] = {{{0x20}, 0, 0, {}},
                                                                 {{0x21}, 0, 0, {}}};
  // The outer pass has one target and the inner one two, with different handles, so both the count
  // and the handle reveal whose targets the record holds.
  OnBeginRenderPass(&list.cmd, 1, outer, nullptr);
  OnBeginRenderPass(&list.cmd, 2, inner, nullptr);
  const BoundState& body = BoundOf(list.state());
  EXPECT_EQ(body.render_target_count, 1u);
  EXPECT_EQ(body.render_targets[0].handle, 0x10u);
  // This end closes the inner pass, and the outer target must survive it. Only the second end,
  // which closes the outermost pass, forgets the targets.
  OnEndRenderPass(&list.cmd);
  EXPECT_EQ(body.render_target_count, 1u);
  OnEndRenderPass(&list.cmd);
  EXPECT_EQ(body.render_target_count, 0u);
}

TEST_F(StateTest, RootBindingsFollowTheirLayout) {
  List list(device_api::d3d12);
  const uint32_t values[3] = {1, 2, 3};
  OnPushConstants(&list.cmd, reshade::api::shader_stage::all_compute, {0x5}, 2, 0, 3, values);
  // roots[0] belongs to the graphics bind point and roots[1] to compute. Taken by reference, so
  // the later pushes are seen through it.
  auto& roots = std::get<D3D12State>(list.state().body).bound.roots[1];
  EXPECT_EQ(roots.layout.handle, 0x5u);
  // Stages other than the whole bind point are not recorded.
  EXPECT_EQ(roots.valid, 0u);
  OnPushConstants(&list.cmd, static_cast<reshade::api::shader_stage>(0x3F20), {0x5}, 2, 0, 3,
                  values);
  // valid has one bit per root parameter: a push to parameter 2 sets bit 2, value 4.
  ASSERT_EQ(roots.valid, 1ull << 2);
  // Constants of all parameters share one pool, and a slot knows only where its own begin. Three
  // values were pushed, so the one at pool_offset + 2 is the last of them, 3.
  EXPECT_EQ(roots.constants[roots.slots[2].pool_offset + 2], 3u);
  const reshade::api::buffer_range cbv{{0x9}, 256, 84};
  OnPushDescriptors(&list.cmd, static_cast<reshade::api::shader_stage>(0x3F20), {0x5}, 4,
                    {{0}, 0, 0, 1, reshade::api::descriptor_type::constant_buffer, &cbv});
  // A pushed descriptor keeps its buffer range in the slot itself, offset included, and takes
  // nothing from the constants pool.
  EXPECT_EQ(roots.slots[4].type, RootSlotType::kDescriptor);
  EXPECT_EQ(roots.slots[4].buffer.offset, 256u);
  // Another layout forgets both.
  OnPushConstants(&list.cmd, static_cast<reshade::api::shader_stage>(0x3F20), {0x6}, 0, 0, 1,
                  values);
  // Only bit 0, from the push just made, is left: bits 2 and 4 belonged to layout 0x5, and a
  // parameter number means nothing under another layout.
  EXPECT_EQ(roots.valid, 1u);
  EXPECT_EQ(roots.layout.handle, 0x6u);
}

// One push of root constants: its parameter and how many values.
struct ConstantsPush {
  uint32_t param;
  uint32_t count;
};

// One sequence of pushes, played in order on a single list that starts with an empty pool. Each
// count must be at least 1, since the test reads an empty entry as a parameter never pushed.
struct PoolCase {
  const char* name;
  std::vector<ConstantsPush> pushes;
};

void PrintTo(const PoolCase& c, std::ostream* out) {
  *out << c.name;
}

class ConstantsPool : public StateTest, public ::testing::WithParamInterface<PoolCase> {};

// Every push of a valid root signature (64 dwords in all) is kept with its values, however often
// the pushes change their sizes.
TEST_P(ConstantsPool, KeepsEveryPushOfAValidRootSignature) {
  List list(device_api::d3d12);
  const auto compute = static_cast<reshade::api::shader_stage>(0x3F20);
  auto& roots = std::get<D3D12State>(list.state().body).bound.roots[1];
  // What the record should hold, kept beside it: the values of the last push to each parameter.
  std::vector<uint32_t> latest[kMaxRootParameters];
  uint32_t stamp = 0;
  for (size_t i = 0; i < GetParam().pushes.size(); ++i) {
    const ConstantsPush push = GetParam().pushes[i];
    std::vector<uint32_t> values(push.count);
    for (uint32_t& value : values) {
      // No number is used twice in a sequence, so values left from an earlier push, or written
      // over by another parameter, cannot pass for the right ones.
      value = ++stamp;
    }
    OnPushConstants(&list.cmd, compute, {0x5}, push.param, 0, push.count, values.data());
    latest[push.param] = values;
    // Checks each parameter pushed so far, not just the one of this push: making room for one
    // parameter may move or overwrite the constants of another.
    for (uint32_t param = 0; param < kMaxRootParameters; ++param) {
      if (latest[param].empty()) {
        continue;
      }
      ASSERT_NE(roots.valid & (1ull << param), 0u) << "push " << i << ", parameter " << param;
      const RootSlot& slot = roots.slots[param];
      // The slot takes the size of the latest push even when it is smaller than the one before;
      // keeping the larger size would return old values at the end.
      ASSERT_EQ(slot.count, latest[param].size()) << "push " << i << ", parameter " << param;
      // The offset is read again after every push, because a slot's constants are not promised to
      // stay in the same place in the pool.
      const std::vector<uint32_t> kept(roots.constants + slot.pool_offset,
                                       roots.constants + slot.pool_offset + slot.count);
      ASSERT_EQ(kept, latest[param]) << "push " << i << ", parameter " << param;
    }
  }
}

// Changes one parameter between two sizes. With 4, 2 and 40 rounds that is 80 pushes and 240
// dwords in all, though never more than 4 are in use at once: a pool that took fresh space at each
// change of size would soon run out.
std::vector<ConstantsPush> Alternating(uint32_t param, uint32_t a, uint32_t b, int rounds) {
  std::vector<ConstantsPush> pushes;
  for (int round = 0; round < rounds; ++round) {
    pushes.push_back({param, a});
    pushes.push_back({param, b});
  }
  return pushes;
}

// Parameters 0 and 2 grow from 1 to 16 while 1 and 3 shrink from 16 to 1. After each group of four
// pushes they hold 34 dwords together, and 35 at most between two pushes, so the sequence stays
// within the 64 of a root signature.
std::vector<ConstantsPush> GrowingInTurn() {
  std::vector<ConstantsPush> pushes;
  for (int round = 0; round < 8; ++round) {
    for (uint32_t count = 1; count <= 16; ++count) {
      pushes.push_back({0, count});
      pushes.push_back({1, 17 - count});
      pushes.push_back({2, count});
      pushes.push_back({3, 17 - count});
    }
  }
  return pushes;
}

// Small pushes first leave the slots at sizes that no longer fit. Then both parameters take 32,
// which fills the 64 dwords exactly, so a gap left by an earlier size would leave too little room.
// Shrinking to 1 and 31 before the next round makes the two grow again from uneven sizes, still
// never above 64.
std::vector<ConstantsPush> WholeBudgetAfterShrinking() {
  std::vector<ConstantsPush> pushes = {{0, 8}, {1, 8}, {0, 2}, {1, 2}};
  for (int round = 0; round < 20; ++round) {
    pushes.push_back({0, 32});
    pushes.push_back({1, 32});
    pushes.push_back({0, 1});
    pushes.push_back({1, 31});
  }
  return pushes;
}

INSTANTIATE_TEST_SUITE_P(Pushes, ConstantsPool,
                         ::testing::Values(PoolCase{"FourAndTwoInTurn", Alternating(2, 4, 2, 40)},
                                           PoolCase{"FourParametersGrowingAndShrinking",
                                                    GrowingInTurn()},
                                           PoolCase{"TwoParametersOfThirtyTwoAfterSmallerPushes",
                                                    WholeBudgetAfterShrinking()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateTest, D3D11ConstantBuffersAreRecordedPerStageAndSlotUntilAReset) {
  List list(device_api::d3d11);
  const reshade::api::buffer_range buffers[3] = {
      {{0xB0}, 0, 256}, {{0xB1}, 256, 256}, {{0xB2}, 512, 256}};
  // Covers both stages in one push, so the same buffers must be recorded under vertex and under
  // pixel.
  const auto vertex_and_pixel = static_cast<reshade::api::shader_stage>(0x11);
  // Slots 12 and 13; a 15th slot is none of the game's.
  OnPushDescriptors(&list.cmd, vertex_and_pixel, {0x5}, 2,
                    {{0}, 12, 0, 3, reshade::api::descriptor_type::constant_buffer, buffers});
  const reshade::api::resource_view view{0x77};
  // A texture view pushed to the same binding number and stage. Slot numbers are separate per
  // descriptor type in Direct3D 11, so the constant buffer in slot 12 must remain.
  OnPushDescriptors(
      &list.cmd, reshade::api::shader_stage::vertex, {0x5}, 0,
      {{0}, 12, 0, 1, reshade::api::descriptor_type::texture_shader_resource_view, &view});
  for (const auto stage : {reshade::api::shader_stage::vertex, reshade::api::shader_stage::pixel}) {
    const ConstantBufferBinding* b12 = ConstantBufferAt(list.state(), stage, 12);
    const ConstantBufferBinding* b13 = ConstantBufferAt(list.state(), stage, 13);
    ASSERT_NE(b12, nullptr);
    ASSERT_NE(b13, nullptr);
    EXPECT_TRUE(b12->bound);
    EXPECT_EQ(b12->buffer.buffer.handle, 0xB0u);
    // The second range of the push goes to the next slot. Its layout and parameter are kept with
    // it, and they are still those of the constant buffer push, not parameter 0 of the texture
    // push.
    EXPECT_EQ(b13->buffer.buffer.handle, 0xB1u);
    EXPECT_EQ(b13->buffer.offset, 256u);
    EXPECT_EQ(b13->layout.handle, 0x5u);
    EXPECT_EQ(b13->layout_param, 2u);
  }
  // Two different answers: a slot that exists but was given nothing is returned with bound false,
  // while slot 14, past the 14 slots of a stage, gives null. Callers need to test for both.
  EXPECT_FALSE(ConstantBufferAt(list.state(), reshade::api::shader_stage::hull, 12)->bound);
  EXPECT_EQ(ConstantBufferAt(list.state(), reshade::api::shader_stage::vertex, 14), nullptr);
  OnResetCommandList(&list.cmd);
  // After a reset the slot is still there to be asked, only unbound, so the pointer is not null.
  EXPECT_FALSE(ConstantBufferAt(list.state(), reshade::api::shader_stage::vertex, 13)->bound);
}

TEST_F(StateTest, OnlyD3D10AndD3D11RecordsKeepConstantBuffers) {
  List d3d12(device_api::d3d12);
  List d3d10(device_api::d3d10);
  // Slot 0 is in range for any record that has such slots, so null here comes from the API and not
  // from the slot number.
  EXPECT_EQ(ConstantBufferAt(d3d12.state(), reshade::api::shader_stage::pixel, 0), nullptr);
  ASSERT_NE(ConstantBufferAt(d3d10.state(), reshade::api::shader_stage::pixel, 0), nullptr);
}

// The fixture tracks pipelines only, so even a list with a record yields an empty capture. The
// second list was never initialised, and capturing it must also come back empty instead of
// failing.
TEST_F(StateTest, CaptureIsEmptyUnlessEverythingIsTracked) {
  List list(device_api::d3d11);
  EXPECT_FALSE(CaptureState(&list.cmd));
  FakeCommandList without_record(&list.device);
  EXPECT_FALSE(CaptureState(&without_record));
}

TEST_F(StateTest, OnlyThePipelineEventsAndTheListLifecycleAreRegistered) {
  auto& host = TrackingHost::Instance();
  for (auto event : {addon_event::init_command_list, addon_event::destroy_command_list,
                     addon_event::reset_command_list, addon_event::bind_pipeline}) {
    // Exactly one registration each: a handler registered twice would run twice for every event.
    EXPECT_EQ(host.Registered(event), 1u) << static_cast<uint32_t>(event);
  }
  for (auto event : {addon_event::bind_viewports, addon_event::push_constants,
                     addon_event::bind_descriptor_tables, addon_event::bind_vertex_buffers}) {
    EXPECT_EQ(host.Registered(event), 0u) << static_cast<uint32_t>(event);
  }
}

// Only the last path component counts, split at either slash, and it must match as a whole: a
// folder called d3d9.dll or a longer name ending in it does not. A null path is answered with
// false.
TEST(StateHostPath, RecognisesTheD3D9HostInAnyCase) {
  EXPECT_TRUE(IsD3D9HostPath("C:\\Games\\Starbolt\\D3D9.DLL"));
  EXPECT_TRUE(IsD3D9HostPath("/opt/game/d3d9.dll"));
  EXPECT_TRUE(IsD3D9HostPath("d3d9.dll"));
  EXPECT_FALSE(IsD3D9HostPath("C:\\Games\\dxgi.dll"));
  EXPECT_FALSE(IsD3D9HostPath("C:\\d3d9.dll\\dxgi.dll"));
  EXPECT_FALSE(IsD3D9HostPath("xd3d9.dll"));
  EXPECT_FALSE(IsD3D9HostPath(nullptr));
}

// What a record holds beside its pipelines, read the same way from every API's body.
struct Bound {
  std::vector<uint64_t> render_targets;
  uint64_t depth_stencil;
  // A bit per dynamic state that has been set; topology below is the value stored at index 0.
  uint32_t valid_dynamic_states;
  uint32_t topology;
  uint64_t index_buffer;
  uint32_t valid_vertex_buffers;
  uint64_t graphics_layout;
  uint64_t graphics_slots;
  uint64_t compute_layout;
  uint64_t compute_slots;

  // Compares every member, so one field that a reset failed to clear is enough to make the
  // summaries differ.
  friend bool operator==(const Bound&, const Bound&) = default;
};

// The values are given by position and must follow the order of the members in Bound; several
// share a type, so a swap would still compile. Targets are copied only up to the count, as later
// entries are not bound.
Bound Summary(const BoundState& body) {
  Bound bound{{},
              body.depth_stencil.handle,
              body.valid_dynamic_states,
              body.dynamic_states[0],
              body.index_buffer.handle,
              body.valid_vertex_buffers,
              body.roots[0].layout.handle,
              body.roots[0].valid,
              body.roots[1].layout.handle,
              body.roots[1].valid};
  for (uint32_t i = 0; i < body.render_target_count; ++i) {
    bound.render_targets.push_back(body.render_targets[i].handle);
  }
  return bound;
}

template <class Body>
bool ViewportsEmpty(const Body& body) {
  // Only some of the bodies have a lists member. The test is made at compile time because
  // std::visit instantiates this for all of them, and the access would not compile for the others.
  if constexpr (requires { body.lists; }) {
    return body.lists.viewports.empty() && body.lists.scissors.empty();
  } else {
    return true;
  }
}

class EveryApi : public StateTest, public ::testing::WithParamInterface<device_api> {};

// Render targets, dynamic states, buffers and root bindings are recorded on every API, and a
// reset forgets them.
TEST_P(EveryApi, RecordsWhatIsBoundBesideThePipelinesUntilAReset) {
  List list(GetParam());
  const reshade::api::resource_view rtvs[] = {{0x31}, {0x32}};
  OnBindRenderTargetsAndDepthStencil(&list.cmd, 2, rtvs, {0x33});
  const reshade::api::dynamic_state topology = static_cast<reshade::api::dynamic_state>(1000);
  const uint32_t list_of_triangles = 4;
  OnBindPipelineStates(&list.cmd, 1, &topology, &list_of_triangles);
  OnBindIndexBuffer(&list.cmd, {0x41}, 0, 2);
  const reshade::api::resource vertex_buffer{0x42};
  // First index 1 sets bit 1 of the mask, expected below as 0b10. Offsets and strides are null,
  // and the handler has to accept that.
  OnBindVertexBuffers(&list.cmd, 1, 1, &vertex_buffer, nullptr, nullptr);
  const uint32_t values[2] = {7, 8};
  // This mask is recorded under the graphics bind point and the next push under compute. They use
  // different layouts, 0x5 and 0x6, which shows that a layout change on one bind point does not
  // clear the other.
  OnPushConstants(&list.cmd, static_cast<reshade::api::shader_stage>(0xDF), {0x5}, 2, 0, 2, values);
  const reshade::api::buffer_range cbv{{0x9}, 0, 256};
  OnPushDescriptors(&list.cmd, static_cast<reshade::api::shader_stage>(0x3F20), {0x6}, 1,
                    {{0}, 0, 0, 1, reshade::api::descriptor_type::constant_buffer, &cbv});

  // The parentheses around Bound keep the macro from splitting its braces at the commas. The slot
  // masks are bit 2 for the constants at parameter 2 and bit 1 for the descriptor at parameter 1.
  EXPECT_EQ(Summary(BoundOf(list.state())),
            (Bound{{0x31, 0x32}, 0x33, 1, 4, 0x41, 0b10, 0x5, 1ull << 2, 0x6, 1ull << 1}));
  OnResetCommandList(&list.cmd);
  EXPECT_EQ(Summary(BoundOf(list.state())), (Bound{{}, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Apis, EveryApi,
                         ::testing::Values(device_api::d3d9, device_api::d3d10, device_api::d3d11,
                                           device_api::d3d12, device_api::opengl,
                                           device_api::vulkan),
                         [](const auto& info) {
                           // Vulkan leaves the switch by break, so the return after it serves that
                           // case and also gives the function a value on every path.
                           switch (info.param) {
                             case device_api::d3d9:
                               return std::string("D3D9");
                             case device_api::d3d10:
                               return std::string("D3D10");
                             case device_api::d3d11:
                               return std::string("D3D11");
                             case device_api::d3d12:
                               return std::string("D3D12");
                             case device_api::opengl:
                               return std::string("OpenGL");
                             case device_api::vulkan:
                               break;
                           }
                           return std::string("Vulkan");
                         });

// The APIs that bind viewports from any first index keep lists that grow to the highest one
// bound; the others keep 16 slots bound from the first (D3D10 and D3D11 as D3D12 does).
TEST_F(StateTest, ViewportsAndScissorsAreListedWhereAnyFirstIndexIsBound) {
  for (device_api api : {device_api::d3d9, device_api::opengl, device_api::vulkan}) {
    SCOPED_TRACE(static_cast<uint32_t>(api));
    List list(api);
    reshade::api::viewport viewport{};
    viewport.width = 640;
    // The higher index is bound first: the list must grow to three entries at once, and the later
    // bind at index 0 must neither shrink it nor disturb entry 2.
    OnBindViewports(&list.cmd, 2, 1, &viewport);
    viewport.width = 1920;
    OnBindViewports(&list.cmd, 0, 1, &viewport);
    const reshade::api::rect scissor{0, 0, 800, 600};
    OnBindScissorRects(&list.cmd, 1, 1, &scissor);
    const ViewportLists& lists = std::visit(
        [](auto& body) -> const ViewportLists& {
          if constexpr (requires { body.lists; }) {
            return body.lists;
          } else {
            ADD_FAILURE() << "no lists";
            // Static because the lambda returns a reference, which has to outlive the call even on
            // the path that has already reported a failure.
            static const ViewportLists none;
            return none;
          }
        },
        list.state().body);
    // The size is the highest index bound plus one, so 3 with index 1 never bound. Scissors have a
    // list of their own, here of size 2 from a single bind at index 1.
    ASSERT_EQ(lists.viewports.size(), 3u);
    EXPECT_EQ(lists.viewports[0].width, 1920.0f);
    EXPECT_EQ(lists.viewports[2].width, 640.0f);
    ASSERT_EQ(lists.scissors.size(), 2u);
    EXPECT_EQ(lists.scissors[1].right, 800);
    EXPECT_TRUE(lists.viewports_changed && lists.scissors_changed);
    OnResetCommandList(&list.cmd);
    EXPECT_TRUE(std::visit([](auto& body) { return ViewportsEmpty(body); }, list.state().body));
  }
  for (device_api api : {device_api::d3d10, device_api::d3d11}) {
    SCOPED_TRACE(static_cast<uint32_t>(api));
    List list(api);
    reshade::api::viewport viewports[2] = {};
    viewports[1].width = 720;
    OnBindViewports(&list.cmd, 1, 1, viewports);
    // Binds both slots from index 0. The 720 expected in slot 1 is the second element of this
    // call; the call before it passed the first element, whose width is 0.
    OnBindViewports(&list.cmd, 0, 2, viewports);
    const BoundState& bound = BoundOf(list.state());
    EXPECT_EQ(bound.valid_viewports, 0b11u);
    EXPECT_EQ(bound.viewports[1].width, 720.0f);
  }
}

}  // namespace
}  // namespace luxara::utils::state
