// The descriptors a custom shader declares, pushed before its command: looked up where the layout
// placed them, fetched from their sources, pushed in runs of consecutive bindings, and on D3D12 a
// graphics command's lone buffer UAV at binding 0 set as a root view on the native command list.
#include "mods/descriptor_push.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mods/command_list_tables.h"
#include "sim/device/native_command_list.h"
#include "sim/device/unsimulated.h"
#include "tests/support/log_host.h"

namespace luxara::testing {
namespace {

namespace api = reshade::api;
using api::descriptor_type;
using api::device_api;
using mods::shader::CustomShader;
using mods::shader::DescriptorPushTarget;
using mods::shader::ShaderResourceBinding;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Arbitrary handles: the tests only compare them with what comes back out of the recorders.
constexpr api::pipeline_layout kInjectionLayout{0x1A70};
constexpr api::pipeline kPipeline{0x9000};
// The log lines expected further down spell this hash in lower-case hex, 0xcc48c9ca, so a change
// here must be made there too.
constexpr uint32_t kHash = 0xCC48C9CA;

// Derives each view's GPU address from its handle, so a test can tell from the address alone which
// view was used.
class ViewAddresses final : public sim::UnsimulatedDevice {
 public:
  explicit ViewAddresses(device_api api) : api_(api) {}
  device_api get_api() const override { return api_; }
  uint64_t get_resource_view_gpu_address(api::resource_view view) const override {
    return 0xD000000000ull + view.handle;
  }

 private:
  device_api api_;
};

// Records every descriptor push; hands out a native command list that records its one call.
class PushRecorder final : public sim::UnsimulatedCommandList {
 public:
  explicit PushRecorder(api::device* device) : device_(device) {}
  api::device* get_device() override { return device_; }
  // Handing out the recorder's own native list makes calls that go past push_descriptors show up
  // in native.RootUavCalls(), where a test can count them beside the pushes.
  uint64_t get_native() const override { return native.Handle(); }
  void push_descriptors(api::shader_stage stages, api::pipeline_layout layout, uint32_t param,
                        const api::descriptor_table_update& update) override {
    // The descriptors are copied into vectors because update.descriptors points into the caller's
    // memory, while the tests read the record after the call has returned.
    Push push{stages, layout, param, update.binding, update.count, update.type, {}, {}};
    for (uint32_t i = 0; i < update.count; ++i) {
      // The element type behind update.descriptors depends on the descriptor type: constant
      // buffers come as buffer_range, the view types used here as plain 64-bit handles. A type
      // with larger elements, such as a sampler combined with a view, would need a branch of its
      // own, or the index would step wrongly through the array.
      if (update.type == descriptor_type::constant_buffer) {
        push.ranges.push_back(static_cast<const api::buffer_range*>(update.descriptors)[i]);
      } else {
        push.handles.push_back(static_cast<const uint64_t*>(update.descriptors)[i]);
      }
    }
    pushes.push_back(push);
  }

  struct Push {
    api::shader_stage stages;
    api::pipeline_layout layout;
    uint32_t param;
    uint32_t binding;
    uint32_t count;
    descriptor_type type;
    std::vector<uint64_t> handles;
    std::vector<api::buffer_range> ranges;
  };
  std::vector<Push> pushes;
  sim::NativeCommandList native;

 private:
  api::device* device_;
};

// The source ignores the command list and returns the captured handle. A handle of 0 makes a
// source that has no view to give, which the NullView case relies on. The space keeps its default,
// which the log lines print as 0 and which Place uses in its key.
ShaderResourceBinding View(descriptor_type type, uint32_t slot, uint64_t handle) {
  ShaderResourceBinding binding;
  binding.type = type;
  binding.slot = slot;
  binding.view_source = [handle](api::command_list*) { return handle; };
  return binding;
}

ShaderResourceBinding ConstantBuffer(uint32_t slot, uint64_t buffer) {
  ShaderResourceBinding binding;
  binding.type = descriptor_type::constant_buffer;
  binding.slot = slot;
  // The range starts at offset 0 and is 256 bytes long; the tests check the buffer handle alone.
  binding.buffer_source = [buffer](api::command_list*) {
    return api::buffer_range{{buffer}, 0, 256};
  };
  return binding;
}

class DescriptorPush : public ::testing::Test {
 protected:
  // The log host is one instance shared by the tests of the process, and the tests compare its
  // whole contents, so lines left by an earlier test would fail them.
  void SetUp() override { LogHost::Instance().Clear(); }

  // The layout cloning's placements: t0, t1 and u0 in parameter 5, b2 in parameter 6.
  void PlaceResources() {
    details_.injection_layout = kInjectionLayout;
    Place(descriptor_type::texture_shader_resource_view, 0, {5, 0});
    Place(descriptor_type::texture_shader_resource_view, 1, {5, 1});
    // Same parameter and binding as t0 above. Both entries stay in the map because the descriptor
    // type is part of the key.
    Place(descriptor_type::buffer_unordered_access_view, 0, {5, 0});
    Place(descriptor_type::constant_buffer, 2, {6, 0});
  }
  void Place(descriptor_type type, uint32_t slot, utils::pipeline_layout::PushLocation at) {
    // The key is type, slot and space, with space fixed at 0; the value is the parameter followed
    // by the binding in it.
    details_.descriptor_push_locations[{static_cast<uint32_t>(type), slot, 0}] = at;
  }
  // Runs one command's worth of declared resources through the module. PlaceResources has to come
  // first, since the placements are looked up in details_. The flag is_compute decides whether a
  // lone buffer UAV is pushed or becomes a root view.
  void Push(const std::vector<ShaderResourceBinding>& resources, bool is_compute) {
    CustomShader entry;
    entry.hash = kHash;
    entry.resources = resources;
    mods::shader::PushDeclaredDescriptors(
        {&cmd_, device_.get_api(), details_, kPipeline, is_compute, entry.resources}, entry);
  }

  // Declared ahead of cmd_, which keeps a pointer to it, so the device is destroyed after the
  // list. Reporting d3d12 is what opens the root view path for graphics commands.
  ViewAddresses device_{device_api::d3d12};
  PushRecorder cmd_{&device_};
  utils::shader::PipelineShaderDetails details_;
};

TEST_F(DescriptorPush, ConsecutiveBindingsOfOneParameterAndTypeGoInOnePush) {
  PlaceResources();
  // Declared out of order: pushed sorted by parameter and binding.
  Push({ConstantBuffer(2, 0xB0F), View(descriptor_type::texture_shader_resource_view, 1, 0x7E51),
        View(descriptor_type::texture_shader_resource_view, 0, 0x7E50)},
       true);
  // Three resources make two pushes: t0 and t1 sit at bindings 0 and 1 of parameter 5 with one
  // type and merge, while b2 differs in both parameter and type.
  ASSERT_EQ(cmd_.pushes.size(), 2u);
  const PushRecorder::Push& views = cmd_.pushes[0];
  EXPECT_EQ(views.stages, api::shader_stage::compute);
  EXPECT_EQ(views.layout, kInjectionLayout);
  EXPECT_EQ(views.param, 5u);
  EXPECT_EQ(views.binding, 0u);
  EXPECT_EQ(views.type, descriptor_type::texture_shader_resource_view);
  // Slot 1 was declared before slot 0, so this order shows that the handles follow the bindings
  // and not the declaration.
  EXPECT_THAT(views.handles, ElementsAre(0x7E50u, 0x7E51u));
  const PushRecorder::Push& buffer = cmd_.pushes[1];
  EXPECT_EQ(buffer.param, 6u);
  EXPECT_EQ(buffer.type, descriptor_type::constant_buffer);
  ASSERT_EQ(buffer.ranges.size(), 1u);
  EXPECT_EQ(buffer.ranges[0].buffer.handle, 0xB0Fu);
  EXPECT_THAT(LogHost::Instance().Lines(), IsEmpty());
}

TEST_F(DescriptorPush, AGraphicsCommandsLoneBufferUavIsARootViewOnTheNativeList) {
  PlaceResources();
  Push({View(descriptor_type::buffer_unordered_access_view, 0, 0xAB)}, false);
  EXPECT_THAT(cmd_.pushes, IsEmpty());
  const std::vector<sim::NativeRootUavCall> calls = cmd_.native.RootUavCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].root_parameter, 5u);
  // The fake device adds the handle to its base: 0xD000000000 + 0xAB.
  EXPECT_EQ(calls[0].gpu_address, 0xD0000000ABull);
}

// The same resource and placement as in the graphics test above; with is_compute as the sole
// difference, the UAV goes through the ordinary push and the native list stays untouched.
TEST_F(DescriptorPush, AComputeCommandsBufferUavIsPushed) {
  PlaceResources();
  Push({View(descriptor_type::buffer_unordered_access_view, 0, 0xAB)}, true);
  ASSERT_EQ(cmd_.pushes.size(), 1u);
  EXPECT_EQ(cmd_.pushes[0].type, descriptor_type::buffer_unordered_access_view);
  EXPECT_THAT(cmd_.pushes[0].handles, ElementsAre(0xABu));
  EXPECT_THAT(cmd_.native.RootUavCalls(), IsEmpty());
}

// One way for a resource to be unobtainable, with the exact log line it must produce. The name
// becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct FailureCase {
  const char* name;
  std::vector<ShaderResourceBinding> resources;
  const char* line;
};

class DescriptorPushFailures : public DescriptorPush,
                               public ::testing::WithParamInterface<FailureCase> {};

// The first resource that cannot be had ends the command's pushes, even those already gathered.
TEST_P(DescriptorPushFailures, AreLoggedAndPushNothing) {
  PlaceResources();
  Push(GetParam().resources, true);
  // Each case lists a good t0 ahead of the failing resource, so an empty record proves that the
  // good one was dropped as well.
  EXPECT_THAT(cmd_.pushes, IsEmpty());
  EXPECT_THAT(LogHost::Instance().Lines(), ElementsAre(LoggedLine{2, GetParam().line}));
}

// The two cases fail at different stages: slot 9 was not given a placement, so its lookup fails,
// whereas slot 1 is placed at binding 1 but its source returns 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorPushFailures,
    ::testing::Values(
        FailureCase{"MissingLocation",
                    {View(descriptor_type::texture_shader_resource_view, 0, 0x7E50),
                     View(descriptor_type::texture_shader_resource_view, 9, 0x7E59)},
                    "mods::shader::OnCommandAction(view binding location missing for shader "
                    "0xcc48c9ca: type=texture_shader_resource_view, slot=9, space=0)"},
        FailureCase{"NullView",
                    {View(descriptor_type::texture_shader_resource_view, 0, 0x7E50),
                     View(descriptor_type::texture_shader_resource_view, 1, 0)},
                    "mods::shader::OnCommandAction(view binding returned null for shader "
                    "0xcc48c9ca, slot=1, space=0)"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace luxara::testing

namespace luxara::testing {
namespace {

// A Vulkan device whose descriptor tables are numbers: it hands out new ones, remembers what was
// written into each and which were freed.
class TableDevice final : public sim::UnsimulatedDevice {
 public:
  device_api get_api() const override { return device_api::vulkan; }
  bool allocate_descriptor_tables(uint32_t count, api::pipeline_layout layout, uint32_t set,
                                  api::descriptor_table* out) override {
    for (uint32_t i = 0; i < count; ++i) {
      // Handles count up and are not reissued after a free. Two equal handles therefore mean the
      // same table, which is what the tests for reuse and for separate tables depend on.
      out[i] = {next_table_++};
      allocated.push_back({layout, set});
    }
    return true;
  }
  void free_descriptor_tables(uint32_t count, const api::descriptor_table* tables) override {
    for (uint32_t i = 0; i < count; ++i) {
      // Freeing is just noted; the contents in written stay readable afterwards.
      freed.push_back(tables[i].handle);
    }
  }
  void update_descriptor_tables(uint32_t count,
                                const api::descriptor_table_update* updates) override {
    for (uint32_t i = 0; i < count; ++i) {
      // Writes are appended rather than replaced, so a second write into a table shows as a second
      // element. A table written with 0x7E50 and later with 0x7E51 would hold both and fail an
      // ElementsAre of one value.
      written[updates[i].table.handle].push_back(
          static_cast<const uint64_t*>(updates[i].descriptors)[0]);
    }
  }

  struct Allocation {
    api::pipeline_layout layout;
    uint32_t set;
  };
  std::vector<Allocation> allocated;
  std::vector<uint64_t> freed;
  // Per table, the first descriptor of every write into it.
  std::map<uint64_t, std::vector<uint64_t>> written;

 private:
  uint64_t next_table_ = 0x7AB0;
};

class TableBinder final : public sim::UnsimulatedCommandList {
 public:
  explicit TableBinder(api::device* device) : device_(device) {}
  api::device* get_device() override { return device_; }
  void bind_descriptor_tables(api::shader_stage, api::pipeline_layout layout, uint32_t first,
                              uint32_t count, const api::descriptor_table* tables) override {
    for (uint32_t i = 0; i < count; ++i) {
      // Tables bound in one call take consecutive sets, so table i lands at set first + i.
      bound.push_back({layout, first + i, tables[i].handle});
    }
  }

  struct Bound {
    api::pipeline_layout layout;
    uint32_t set;
    uint64_t table;
  };
  std::vector<Bound> bound;

 private:
  api::device* device_;
};

// Commands recorded on Vulkan command lists, each with the one texture view it declares at set 1.
class VulkanTables : public ::testing::Test {
 protected:
  void SetUp() override {
    LogHost::Instance().Clear();
    details_.injection_layout = layout_;
    // Texture slot 0 in space 0 is placed at set 1, binding 0, which is why the tests expect set 1
    // in allocations and binds.
    details_.descriptor_push_locations[{
        static_cast<uint32_t>(descriptor_type::texture_shader_resource_view), 0, 0}] = {1, 0};
  }
  // The module keeps tables per command list beyond a single test, and the lists and the device
  // here die with the fixture. Letting go of the tables now, while device_ still exists, keeps a
  // later test from meeting leftovers. A test may already have destroyed first_, so the call has
  // to accept a list with nothing kept.
  void TearDown() override {
    mods::shader::OnDestroyCommandList(&first_);
    mods::shader::OnDestroyCommandList(&second_);
  }

  // One command on `cmd` whose view is `view`; the table it was bound with.
  uint64_t Record(TableBinder& cmd, uint64_t view) {
    CustomShader entry;
    entry.hash = kHash;
    entry.resources = {View(descriptor_type::texture_shader_resource_view, 0, view)};
    mods::shader::PushDeclaredDescriptors(
        {&cmd, device_api::vulkan, details_, kPipeline, true, entry.resources}, entry);
    // EXPECT instead of ASSERT, because gtest's fatal assertions need a function returning void.
    // The return below therefore handles the empty case itself and gives 0.
    EXPECT_FALSE(cmd.bound.empty());
    return cmd.bound.empty() ? 0 : cmd.bound.back().table;
  }

  // Handles no other test used: the kept tables are the module's for the process.
  static inline uint64_t next_layout_ = 0x1B00;
  api::pipeline_layout layout_{next_layout_++};
  TableDevice device_;
  TableBinder first_{&device_};
  TableBinder second_{&device_};
  utils::shader::PipelineShaderDetails details_;
};

TEST_F(VulkanTables, EveryCommandOfARecordingReadsATableNoOtherCommandWrites) {
  const uint64_t a = Record(first_, 0x7E50);
  const uint64_t b = Record(first_, 0x7E51);
  const uint64_t c = Record(second_, 0x7E52);
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(b, c);
  // Each table holds what its own command wrote, and nothing written after it.
  EXPECT_THAT(device_.written[a], ElementsAre(0x7E50u));
  EXPECT_THAT(device_.written[b], ElementsAre(0x7E51u));
  EXPECT_THAT(device_.written[c], ElementsAre(0x7E52u));
  // One allocation per command: nothing was shared between the two commands of first_, nor between
  // the lists.
  ASSERT_EQ(device_.allocated.size(), 3u);
  for (const TableDevice::Allocation& allocation : device_.allocated) {
    EXPECT_EQ(allocation.layout, layout_);
    EXPECT_EQ(allocation.set, 1u);
  }
  for (const TableBinder::Bound& bound : first_.bound) {
    EXPECT_EQ(bound.layout, layout_);
    EXPECT_EQ(bound.set, 1u);
  }
  EXPECT_THAT(LogHost::Instance().Lines(), IsEmpty());
}

TEST_F(VulkanTables, AResetGivesTheListItsTablesBackAndADestroyFreesThem) {
  const uint64_t a = Record(first_, 0x7E50);
  const uint64_t b = Record(first_, 0x7E51);
  const uint64_t other = Record(second_, 0x7E52);
  // The reset ends the earlier recording, so its tables may be written again from here on.
  mods::shader::OnResetCommandList(&first_);
  const uint64_t again_a = Record(first_, 0x7E53);
  const uint64_t again_b = Record(first_, 0x7E54);
  // The tables come back in the order they were first handed out: the first command after the
  // reset gets a, the second gets b. The count below stays at three, so neither was newly
  // allocated.
  EXPECT_EQ(std::vector<uint64_t>({again_a, again_b}), std::vector<uint64_t>({a, b}));
  EXPECT_EQ(device_.allocated.size(), 3u);
  // The other list's table is still its own.
  EXPECT_THAT(device_.written[other], ElementsAre(0x7E52u));
  EXPECT_THAT(device_.freed, IsEmpty());
  mods::shader::OnDestroyCommandList(&first_);
  // The order of freeing is left open. The table of second_ must be absent, as that list lives on
  // until TearDown.
  EXPECT_THAT(device_.freed, ::testing::UnorderedElementsAre(a, b));
}

TEST_F(VulkanTables, TablesOfADestroyedLayoutAreFreedAtTheListsResetAndNeverHandedOutAgain) {
  const uint64_t a = Record(first_, 0x7E50);
  // Retiring comes while first_ still holds the table from its recording, so nothing may be freed
  // until the reset below.
  mods::shader::RetireLayoutTables(layout_);
  EXPECT_THAT(device_.freed, IsEmpty());  // the recording may still run
  mods::shader::OnResetCommandList(&first_);
  EXPECT_THAT(device_.freed, ElementsAre(a));
  // A new layout that came to have the old handle gets a table of its own.
  const uint64_t b = Record(first_, 0x7E51);
  // Record uses the same layout handle as before, so a table kept by handle alone would return as
  // a. The fresh number and the second allocation show that it did not.
  EXPECT_NE(b, a);
  EXPECT_EQ(device_.allocated.size(), 2u);
}

}  // namespace
}  // namespace luxara::testing
