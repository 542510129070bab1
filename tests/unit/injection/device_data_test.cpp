// The device record: its register and space, its constant buffers and their slots, the extra
// descriptor tables of declared resources, what destroying the device leaves behind, and the
// refresh of the block's buffer at every present.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "addon/injection_options.h"
#include "mods/device_data.h"
#include "mods/device_events.h"
#include "mods/present_handler.h"
#include "mods/shader_log.h"
#include "mods/shader_options.h"
#include "mods/shader_state.h"
#include "tests/support/log_host.h"
#include "tests/unit/injection/fake_device.h"
#include "tests/unit/injection/layout_params.h"

namespace luxara::testing {
namespace {

using api::descriptor_type;
using api::device_api;
using mods::shader::CustomShader;
using mods::shader::ShaderDeviceData;
using mods::shader::ShaderResourceBinding;
using mods::shader::State;

// Compares handle, offset and size, so two ranges with nothing to bind are equal too and
// kNoBufferRange can serve as an expected value.
bool SameBufferRange(const api::buffer_range& a, const api::buffer_range& b) {
  return a.buffer == b.buffer && a.offset == b.offset && a.size == b.size;
}

// Values a declared constant buffer's source gives: value i of source s is 1000 s + i.
std::vector<uint32_t> SourceValues(uint32_t source, size_t count) {
  // Source 1 with 21 values gives 1000 to 1020 and source 2 starts at 2000, so up to 1000 values
  // per source never overlap and a slot filled from the wrong source shows.
  std::vector<uint32_t> values(count);
  for (size_t i = 0; i < count; ++i) {
    values[i] = 1000 * source + static_cast<uint32_t>(i);
  }
  return values;
}

// Sets only the three fields that place a resource. data_source and buffer_source keep their
// defaults, so a caller that wants values delivered has to set data_source itself.
ShaderResourceBinding Declared(descriptor_type type, uint32_t slot, uint32_t space) {
  ShaderResourceBinding declared;
  declared.type = type;
  declared.slot = slot;
  declared.space = space;
  return declared;
}

CustomShader ShaderDeclaring(uint32_t hash, std::vector<ShaderResourceBinding> resources) {
  CustomShader shader;
  shader.hash = hash;
  shader.resources = std::move(resources);
  return shader;
}

class DeviceData : public ::testing::Test {
 protected:
  // The module's state is global, so each test has to start from a fresh one. The log is emptied
  // because several tests compare all of its lines or their count.
  void SetUp() override {
    State() = {};
    State().options = starbolt::InjectionOptions();
    // Matches the 21-float blocks of the tests: 84 bytes, which end up in a 256-byte buffer.
    State().options.injection_slot_count = 21;
    LogHost::Instance().Clear();
  }
  // The state may still refer to a block on the finished test's stack and to sources that capture
  // this fixture, so it must not outlive the test.
  void TearDown() override { State() = {}; }

  // A fresh module record that keeps the options the set-up gave it.
  static void ResetStateKeepingOptions() {
    // The options live inside the state, so they have to be copied out before the assignment below
    // wipes them.
    const mods::shader::Options options = State().options;
    State() = {};
    State().options = options;
  }

  // Declares one constant buffer per entry of `sizes` (one shader each), whose sources give
  // that many values.
  void DeclareSourcedConstantBuffers(const std::vector<size_t>& sizes) {
    // Replaces the sources but appends to custom_shaders. Calling this twice without a state reset
    // would leave the earlier shaders in place, reading the new sources.
    sources_.clear();
    for (size_t i = 0; i < sizes.size(); ++i) {
      sources_.push_back(SourceValues(static_cast<uint32_t>(i + 1), sizes[i]));
    }
    for (size_t i = 0; i < sizes.size(); ++i) {
      // The loop index serves as the slot, always in space 0, and each shader holds one resource.
      // Index i therefore names the source, the shader and the register alike.
      ShaderResourceBinding declared =
          Declared(descriptor_type::constant_buffer, static_cast<uint32_t>(i), 0);
      // The lambda captures the index rather than the values, so it reads sources_ anew at every
      // call. A test can change or resize an entry after device init and the next call sees it.
      declared.data_source = [this, i] { return std::span<const uint32_t>(sources_[i]); };
      State().custom_shaders.push_back(
          ShaderDeclaring(0x100 + static_cast<uint32_t>(i), {std::move(declared)}));
    }
  }

  // The first resource shader `shader` declares on `device`.
  static const ShaderResourceBinding& DeclaredResource(const api::device& device, size_t shader) {
    // Reads the device's own copy of the declarations, not the shared ones in State(). The device
    // needs a live record and the shader at least one resource; the reference must not be used
    // after OnDestroyDevice.
    return mods::shader::GetShaderDeviceData(&device)->declared_resources.at(shader).front();
  }

  // Entry i feeds the i-th declared constant buffer. The spans given out point into these vectors,
  // so they hold only until an entry is changed.
  std::vector<std::vector<uint32_t>> sources_;
};

// One layout case: the value counts that go in, and the slots and total buffer size expected to
// come out.
struct SlotCase {
  std::vector<size_t> values;  // per declared constant buffer
  // Per declared constant buffer: its slot, or none (offset 0, size 0) when it gets none.
  std::vector<std::pair<uint64_t, uint64_t>> slots;
  uint64_t buffer_size;
};

TEST_F(DeviceData, ConstantBuffersGetAlignedSlotsSideBySide) {
  // A value takes 4 bytes and a slot is rounded up to a multiple of 256: 21 values are 84 bytes
  // and get 256, 70 are 280 and get 512. 64 values fill 256 exactly, while 65 need 260 and get
  // 512. Each slot starts where the one before ends, so {21, 70} needs 256 + 512 = 768 bytes.
  const SlotCase cases[] = {
      {{21}, {{0, 256}}, 256},
      {{21, 70}, {{0, 256}, {256, 512}}, 768},
      {{64, 65}, {{0, 256}, {256, 512}}, 768},
      {{0, 21}, {{0, 0}, {0, 256}}, 256},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.values));
    // DeclareSourcedConstantBuffers appends, so without this reset the shaders of the previous
    // case would take slots in this one as well.
    ResetStateKeepingOptions();
    DeclareSourcedConstantBuffers(c.values);
    FakeDevice device(device_api::d3d12);
    mods::shader::OnInitDevice(&device);
    ShaderDeviceData* data = mods::shader::GetShaderDeviceData(&device);
    ASSERT_NE(data, nullptr);

    // All sources share a single buffer, however many there are.
    ASSERT_EQ(device.created.size(), 1u);
    const FakeDevice::Created& created = device.created.front();
    EXPECT_EQ(created.desc.type, api::resource_type::buffer);
    EXPECT_EQ(created.desc.buffer.size, c.buffer_size);
    EXPECT_EQ(created.desc.heap, api::memory_heap::cpu_to_gpu);
    EXPECT_EQ(created.desc.usage, api::resource_usage::constant_buffer);
    EXPECT_EQ(created.initial_state, api::resource_usage::constant_buffer);
    // The values arrive through a mapping instead of the creation call, which is why one unmap is
    // expected below.
    EXPECT_FALSE(created.had_initial_data);
    ASSERT_NE(data->shared_constants_buffer.handle, 0u);
    EXPECT_EQ(device.unmaps, 1);

    // Refers to the fake device's own memory for this buffer, so it is good only until
    // OnDestroyDevice at the end of the case.
    const std::vector<uint8_t>& contents = device.Contents(data->shared_constants_buffer);
    FakeCommandList command_list(&device);
    for (size_t i = 0; i < c.values.size(); ++i) {
      const auto [offset, size] = c.slots[i];
      const ShaderResourceBinding& declared = DeclaredResource(device, i);
      // In the case {0, 21} the first source has no values: it gets no provider and takes no room,
      // so the second slot still starts at offset 0.
      if (size == 0) {
        EXPECT_FALSE(declared.buffer_source) << "source " << i << " has no values";
        continue;
      }
      // The slot holds the source's values from the start.
      EXPECT_EQ(std::memcmp(contents.data() + offset, sources_[i].data(), 4 * c.values[i]), 0);
      ASSERT_TRUE(declared.buffer_source);
      EXPECT_TRUE(SameBufferRange(declared.buffer_source(&command_list),
                                  {data->shared_constants_buffer, offset, size}));
    }
    mods::shader::OnDestroyDevice(&device);
  }
}

TEST_F(DeviceData, ProviderRefreshesItsSlotOnEveryCall) {
  DeclareSourcedConstantBuffers({21, 70});
  FakeDevice device(device_api::d3d12);
  mods::shader::OnInitDevice(&device);
  const api::resource buffer = mods::shader::GetShaderDeviceData(&device)->shared_constants_buffer;
  FakeCommandList command_list(&device);

  // Changed after init, so the new value can reach the buffer only through the provider call
  // below. Index 69 is the last of the 70 values, so a copy that stops short would show.
  sources_[1][69] = 4242;
  // Drops the mapping made at init, leaving only the provider's own to be counted.
  device.mappings.clear();
  EXPECT_TRUE(SameBufferRange(DeclaredResource(device, 1).buffer_source(&command_list),
                              {buffer, 256, 512}));
  ASSERT_EQ(device.mappings.size(), 1u);
  EXPECT_EQ(device.mappings[0].offset, 256u);
  // The mapping covers just the values, 70 * 4 = 280 bytes, while the range returned for binding
  // covers the whole 512-byte slot.
  EXPECT_EQ(device.mappings[0].size, 280u);
  EXPECT_EQ(device.mappings[0].access, api::map_access::write_only);
  uint32_t last = 0;
  // The second slot starts at byte 256 and value 69 lies 276 bytes into it, so bytes 532 to 535
  // are read.
  std::memcpy(&last, device.Contents(buffer).data() + 256 + 4 * 69, 4);
  EXPECT_EQ(last, 4242u);

  // More values than the slot holds, or none: nothing to bind.
  sources_[0].assign(65, 7);
  // The slot was sized at init for 21 values and holds 256 bytes. 65 values need 260, and writing
  // them would run into the second slot, which starts at 256.
  EXPECT_TRUE(SameBufferRange(DeclaredResource(device, 0).buffer_source(&command_list),
                              mods::shader::kNoBufferRange));
  // A source that had values at init may run empty later. Its provider still exists then and has
  // to answer with no range.
  sources_[0].clear();
  EXPECT_TRUE(SameBufferRange(DeclaredResource(device, 0).buffer_source(&command_list),
                              mods::shader::kNoBufferRange));
  // Source 1 still has its 70 fitting values, so the failed mapping is the only reason left for
  // getting no range.
  device.fail_map = true;
  EXPECT_TRUE(SameBufferRange(DeclaredResource(device, 1).buffer_source(&command_list),
                              mods::shader::kNoBufferRange));
  mods::shader::OnDestroyDevice(&device);
}

TEST_F(DeviceData, DestroyedDeviceLeavesProvidersWithNothingToBind) {
  DeclareSourcedConstantBuffers({21});
  FakeDevice device(device_api::d3d12);
  const std::string address = mods::shader::AddressDecimal(&device);
  mods::shader::OnInitDevice(&device);
  // Read before the device is destroyed, because the record that holds the buffer is gone
  // afterwards.
  const api::resource buffer = mods::shader::GetShaderDeviceData(&device)->shared_constants_buffer;
  // A provider a caller kept beyond the record's life.
  const auto provider = DeclaredResource(device, 0).buffer_source;
  mods::shader::OnDestroyDevice(&device);

  EXPECT_EQ(mods::shader::GetShaderDeviceData(&device), nullptr);
  // Comparing the whole list shows that the buffer was released exactly once and that nothing else
  // was.
  EXPECT_EQ(device.destroyed, std::vector<uint64_t>({buffer.handle}));
  // The fake device object itself lives on, so the command list still answers with a valid device;
  // only the module's record for it is missing.
  FakeCommandList command_list(&device);
  device.mappings.clear();
  EXPECT_TRUE(SameBufferRange(provider(&command_list), mods::shader::kNoBufferRange));
  // The fake records a mapping request even when it refuses it. An empty list therefore means that
  // the provider stopped before trying to map the destroyed buffer.
  EXPECT_TRUE(device.mappings.empty());
  EXPECT_EQ(LogHost::Instance().Lines(),
            std::vector<LoggedLine>({{3, "mods::shader::OnInitDevice(" + address + ")"},
                                     {3, "mods::shader::OnDestroyDevice(" + address + ")"}}));
}

// Devices initialised one after the other while the first one's threads record: the module's
// records are never written, and each device binds its own buffers, mapped through itself.
TEST_F(DeviceData, EachDeviceBindsItsOwnBuffersAndTheSharedRecordsStayUntouched) {
  float block[21] = {};
  State().injection_data = block;
  // Turns on the block's own constant buffer next to the declared one, so each device has two
  // buffers and each shader two declarations to keep apart.
  State().options.d3d12_use_constant_buffer = true;
  DeclareSourcedConstantBuffers({21});
  FakeDevice first(device_api::d3d12);
  FakeDevice second(device_api::d3d12);
  // Both devices are set up before anything is checked. If the second init replaced what the first
  // had stored, the first device's checks below would fail.
  mods::shader::OnInitDevice(&first);
  mods::shader::OnInitDevice(&second);

  const CustomShader& shader = State().custom_shaders[0];
  // The shared record keeps its one declared resource, while each device's own list below has two,
  // with the block's buffer added at the end.
  ASSERT_EQ(shader.resources.size(), 1u) << "device init added to the shared record";
  EXPECT_FALSE(shader.resources[0].buffer_source) << "device init wrote into the shared record";
  for (FakeDevice* device : {&first, &second}) {
    const ShaderDeviceData* data = mods::shader::GetShaderDeviceData(device);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->shared_constants_buffer.handle, 0u);
    const std::span<const ShaderResourceBinding> declared =
        mods::shader::DeclaredResources(data, shader);
    ASSERT_EQ(declared.size(), 2u) << "the sourced buffer and the block's own";
    FakeCommandList command_list(device);
    // Both lists are emptied, so whatever is recorded after this comes from the two provider calls
    // for the current device.
    first.mappings.clear();
    second.mappings.clear();
    EXPECT_TRUE(SameBufferRange(declared[0].buffer_source(&command_list),
                                {data->shared_constants_buffer, 0, 256}));
    EXPECT_TRUE(
        SameBufferRange(declared[1].buffer_source(&command_list), data->root_constants_buffer));
    // Two providers were called but only one mapping is expected. The sourced buffer is rewritten
    // at each call, while the block's provider just returns its range, since the block is
    // refreshed at present.
    ASSERT_EQ(device->mappings.size(), 1u);
    EXPECT_EQ(device->mappings[0].buffer, data->shared_constants_buffer.handle);
    EXPECT_EQ((device == &first ? second : first).mappings.size(), 0u);
  }
  mods::shader::OnDestroyDevice(&first);
  mods::shader::OnDestroyDevice(&second);
}

TEST_F(DeviceData, BufferFailuresAreLoggedAndLeaveNoBuffer) {
  // Each of the two kinds of buffer is tried with a failed creation and with a failed mapping.
  struct Case {
    bool block_as_constant_buffer;  // else one declared constant buffer with a source
    bool fail_create;
    bool fail_map;
    const char* line;
    // Nothing to release when creation failed, but one buffer when only the mapping did: it exists
    // by then and has to be given back.
    size_t destroyed;
  };
  const Case cases[] = {
      {false, true, false, "mods::shader::OnInitDevice(failed to create shared constants buffer)",
       0},
      {false, false, true, "mods::shader::OnInitDevice(failed to map shared constants buffer)", 1},
      {true, true, false,
       "mods::shader::OnInitDevice(failed to create root-signature constants buffer)", 0},
      {true, false, true,
       "mods::shader::OnInitDevice(failed to map root-signature constants buffer)", 1},
  };
  float block[21] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // This reset keeps the options, including the delivery switch of the previous case, and clears
    // the block pointer. Both are therefore set again for every case.
    ResetStateKeepingOptions();
    State().injection_data = block;
    State().options.d3d12_use_constant_buffer = c.block_as_constant_buffer;
    if (c.block_as_constant_buffer) {
      // A shader without resources of its own, so the block's buffer is the only thing the device
      // can declare for it.
      State().custom_shaders = {ShaderDeclaring(1, {})};
    } else {
      DeclareSourcedConstantBuffers({21});
    }
    FakeDevice device(device_api::d3d12);
    // The flags must be set before OnInitDevice, because the buffers are created and filled there.
    device.fail_create = c.fail_create;
    device.fail_map = c.fail_map;
    // Lines logged by the earlier cases would otherwise count towards the two expected below.
    LogHost::Instance().Clear();
    mods::shader::OnInitDevice(&device);
    ShaderDeviceData* data = mods::shader::GetShaderDeviceData(&device);
    // A failed buffer does not cost the device its record; only the buffer fields stay empty.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->shared_constants_buffer.handle, 0u);
    EXPECT_TRUE(SameBufferRange(data->root_constants_buffer, mods::shader::kNoBufferRange));
    EXPECT_EQ(device.destroyed.size(), c.destroyed);
    FakeCommandList command_list(&device);
    // The declaration has to stay listed even though its buffer failed, since the helper takes the
    // first entry of the shader's list.
    const ShaderResourceBinding& declared = DeclaredResource(device, 0);
    // Without a buffer there is nothing to bind.
    EXPECT_TRUE(!declared.buffer_source || SameBufferRange(declared.buffer_source(&command_list),
                                                           mods::shader::kNoBufferRange));
    const std::vector<LoggedLine> lines = LogHost::Instance().Lines();
    // The first line is the one every init logs, the second names the failure.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], (LoggedLine{1, c.line}));
    mods::shader::OnDestroyDevice(&device);
  }
}

TEST_F(DeviceData, RegisterAndSpaceFollowTheOptionsWhereTheApiHasSpaces) {
  struct Case {
    device_api api;
    uint32_t space;
  };
  // D3D12 and Vulkan take the space from the options, while D3D11 and D3D9 get 0. The register is
  // 13 for all four.
  const Case cases[] = {{device_api::d3d12, starbolt::kInjectionSpace},
                        {device_api::vulkan, starbolt::kInjectionSpace},
                        {device_api::d3d11, 0},
                        {device_api::d3d9, 0}};
  for (const Case& c : cases) {
    FakeDevice device(c.api);
    mods::shader::OnInitDevice(&device);
    const ShaderDeviceData* data = mods::shader::GetShaderDeviceData(&device);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->expected_cbuffer_index, 13);
    EXPECT_EQ(data->injection_space, c.space) << static_cast<uint32_t>(c.api);
    // No shader is registered in this test, so there are no declared resources to build tables
    // from.
    EXPECT_TRUE(data->descriptor_tables.empty());
    EXPECT_TRUE(data->descriptor_params.empty());
    mods::shader::OnDestroyDevice(&device);
  }
}

TEST_F(DeviceData, VulkanTypeConflictLeavesNoExtraSets) {
  // A texture and a constant buffer may share number 1 in D3D, where each type has registers of
  // its own. In Vulkan both land on set 0, binding 1, which can hold only one type.
  State().custom_shaders = {
      ShaderDeclaring(1, {Declared(descriptor_type::texture_shader_resource_view, 1, 0)}),
      ShaderDeclaring(2, {Declared(descriptor_type::constant_buffer, 1, 0)}),
  };
  // Switched on so that the false expected in the record below shows that the conflict turned
  // cloning off for this device.
  State().options.clone_layouts = true;
  FakeDevice device(device_api::vulkan);
  mods::shader::OnInitDevice(&device);
  const ShaderDeviceData* data = mods::shader::GetShaderDeviceData(&device);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->descriptor_tables.empty());
  EXPECT_TRUE(data->descriptor_params.empty());
  EXPECT_FALSE(data->clone_layouts);
  // The conflict also drops the injection space to 0, where a Vulkan device without one gets
  // kInjectionSpace.
  EXPECT_EQ(data->injection_space, 0u);
  const std::vector<LoggedLine> lines = LogHost::Instance().Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            (LoggedLine{1,
                        "mods::shader::OnInitDevice(Conflicting Vulkan descriptor types at set "
                        "0, binding 1)"}));
  mods::shader::OnDestroyDevice(&device);
}

TEST_F(DeviceData, VulkanSetsHoldOneBindingPerDeclaredResource) {
  // The space becomes the set and the slot becomes the binding. Both shaders declare the sampler
  // at slot 1 of space 0, which must lead to one binding, not two.
  State().custom_shaders = {
      ShaderDeclaring(1, {Declared(descriptor_type::texture_shader_resource_view, 3, 2),
                          Declared(descriptor_type::sampler, 1, 0)}),
      ShaderDeclaring(2, {Declared(descriptor_type::constant_buffer, 0, 0),
                          Declared(descriptor_type::sampler, 1, 0)}),
  };
  FakeDevice device(device_api::vulkan);
  mods::shader::OnInitDevice(&device);
  const ShaderDeviceData* data = mods::shader::GetShaderDeviceData(&device);
  ASSERT_NE(data, nullptr);
  // Tables are indexed by set number and the highest space used is 2, so three are needed although
  // space 1 has no resources.
  ASSERT_EQ(data->descriptor_tables.size(), 3u);
  const auto& set0 = data->descriptor_tables[0];
  ASSERT_EQ(set0.size(), 2u);
  // The arguments of Range are type, first register, count, space and binding. The constant buffer
  // comes first because its binding is 0, even though the sampler was declared earlier.
  EXPECT_TRUE(SameRange(set0[0], Range(descriptor_type::constant_buffer, 0, 1, 0, 0)));
  EXPECT_TRUE(SameRange(set0[1], Range(descriptor_type::sampler, 1, 1, 0, 1)));
  EXPECT_TRUE(data->descriptor_tables[1].empty());
  ASSERT_EQ(data->descriptor_tables[2].size(), 1u);
  EXPECT_TRUE(SameRange(data->descriptor_tables[2][0],
                        Range(descriptor_type::texture_shader_resource_view, 3, 1, 2, 3)));
  ASSERT_EQ(data->descriptor_params.size(), 3u);
  EXPECT_TRUE(SameParam(data->descriptor_params[0], Table(set0)));
  // The empty set keeps a parameter with no ranges. Leaving it out would move set 2 to position 1.
  EXPECT_EQ(data->descriptor_params[1].descriptor_table.count, 0u);
  EXPECT_EQ(data->descriptor_params[1].descriptor_table.ranges, nullptr);
  EXPECT_TRUE(SameParam(data->descriptor_params[2], Table(data->descriptor_tables[2])));
  mods::shader::OnDestroyDevice(&device);
}

TEST_F(DeviceData, D3D11MergesRegistersOfOneTypeAndSpaceIntoOneRange) {
  State().custom_shaders = {
      ShaderDeclaring(1, {Declared(descriptor_type::constant_buffer, 2, 0)}),
      ShaderDeclaring(2, {Declared(descriptor_type::constant_buffer, 5, 0)}),
  };
  FakeDevice device(device_api::d3d11);
  mods::shader::OnInitDevice(&device);
  const ShaderDeviceData* data = mods::shader::GetShaderDeviceData(&device);
  ASSERT_NE(data, nullptr);
  // Registers 2 and 5 become one range from 2 to 5, so the count is 5 - 2 + 1 = 4, and the
  // undeclared registers 3 and 4 are covered too.
  const api::descriptor_range merged = Range(descriptor_type::constant_buffer, 2, 4, 0, 0);
  ASSERT_EQ(data->descriptor_tables.size(), 1u);
  ASSERT_EQ(data->descriptor_tables[0].size(), 1u);
  EXPECT_TRUE(SameRange(data->descriptor_tables[0][0], merged));
  ASSERT_EQ(data->descriptor_params.size(), 1u);
  // With a single range the parameter is a plain descriptor push; several ranges take the form
  // that the next test checks.
  EXPECT_TRUE(SameParam(data->descriptor_params[0], PushDescriptor(merged)));
  mods::shader::OnDestroyDevice(&device);
}

TEST_F(DeviceData, SeveralTypesBecomeRangesOfOnePushInTypeOrder) {
  // The views at 7 and 3 come from different shaders and in falling order, and the sampler is
  // declared last, so neither merging nor sorting can lean on the order of declaration.
  State().custom_shaders = {
      ShaderDeclaring(1, {Declared(descriptor_type::constant_buffer, 4, 0),
                          Declared(descriptor_type::texture_shader_resource_view, 7, 0)}),
      ShaderDeclaring(2, {Declared(descriptor_type::texture_shader_resource_view, 3, 0),
                          Declared(descriptor_type::sampler, 0, 0)}),
  };
  FakeDevice device(device_api::d3d12);
  mods::shader::OnInitDevice(&device);
  const ShaderDeviceData* data = mods::shader::GetShaderDeviceData(&device);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->descriptor_tables.size(), 1u);
  const auto& table = data->descriptor_tables[0];
  ASSERT_EQ(table.size(), 3u);
  // Bindings follow each other: 1 sampler, 5 views (t3..t7), then the constant buffer.
  EXPECT_TRUE(SameRange(table[0], Range(descriptor_type::sampler, 0, 1, 0, 0)));
  EXPECT_TRUE(
      SameRange(table[1], Range(descriptor_type::texture_shader_resource_view, 3, 5, 0, 1)));
  // Register 4 also lies within the views' registers 3 to 7, which is no conflict on D3D12 because
  // the types number their registers apart. The binding is 1 + 5 = 6, after one sampler and five
  // views.
  EXPECT_TRUE(SameRange(table[2], Range(descriptor_type::constant_buffer, 4, 1, 0, 6)));
  ASSERT_EQ(data->descriptor_params.size(), 1u);
  EXPECT_EQ(data->descriptor_params[0].type,
            api::pipeline_layout_param_type::push_descriptors_with_ranges);
  EXPECT_EQ(data->descriptor_params[0].descriptor_table.count, 3u);
  // The parameter points at the ranges in the record's own table instead of a copy, so that table
  // must not move or change while the parameters are in use.
  EXPECT_EQ(data->descriptor_params[0].descriptor_table.ranges, table.data());
  mods::shader::OnDestroyDevice(&device);
}

TEST_F(DeviceData, ConstantBufferDeliveryOffMakesNoBufferAndDeclaresNothing) {
  float block[21] = {};
  for (int i = 0; i < 21; ++i) {
    block[i] = 0.5f * static_cast<float>(i);
  }
  State().injection_data = block;
  State().custom_shaders = {ShaderDeclaring(1, {}), ShaderDeclaring(2, {})};
  // The delivery option is not touched here. The test relies on it being off in a default
  // InjectionOptions.
  FakeDevice device(device_api::d3d12);
  mods::shader::OnInitDevice(&device);
  const ShaderDeviceData* data = mods::shader::GetShaderDeviceData(&device);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(device.created.empty());
  EXPECT_TRUE(SameBufferRange(data->root_constants_buffer, mods::shader::kNoBufferRange));
  for (const CustomShader& shader : State().custom_shaders) {
    EXPECT_TRUE(shader.resources.empty());
    EXPECT_TRUE(mods::shader::DeclaredResources(data, shader).empty());
  }
  mods::shader::OnDestroyDevice(&device);
}

TEST_F(DeviceData, ConstantBufferDeliveryOnCarriesTheBlockAtItsRegister) {
  float block[21] = {};
  for (int i = 0; i < 21; ++i) {
    block[i] = 0.5f * static_cast<float>(i);
  }
  State().injection_data = block;
  State().custom_shaders = {ShaderDeclaring(1, {}), ShaderDeclaring(2, {})};
  State().options.d3d12_use_constant_buffer = true;
  FakeDevice device(device_api::d3d12);
  mods::shader::OnInitDevice(&device);
  const ShaderDeviceData* data = mods::shader::GetShaderDeviceData(&device);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(device.created.size(), 1u);
  // The 84 bytes of the block are rounded up to 256.
  EXPECT_EQ(device.created[0].desc.buffer.size, 256u);
  // A copy, because the handle is still needed after OnDestroyDevice has removed the record.
  const api::buffer_range range = data->root_constants_buffer;
  ASSERT_NE(range.buffer.handle, 0u);
  // The buffer is compared with itself here, so this checks just the offset 0 and the size 256.
  EXPECT_TRUE(SameBufferRange(range, {range.buffer, 0, 256}));
  // Looks at the first 84 bytes only; what follows the block in the buffer is left open.
  EXPECT_EQ(std::memcmp(device.Contents(range.buffer).data(), block, sizeof(block)), 0);
  FakeCommandList command_list(&device);
  for (const CustomShader& shader : State().custom_shaders) {
    // The module's records are shared by every device: the declaration is the device's own.
    EXPECT_TRUE(shader.resources.empty());
    const std::span<const ShaderResourceBinding> declared_here =
        mods::shader::DeclaredResources(data, shader);
    ASSERT_EQ(declared_here.size(), 1u);
    const ShaderResourceBinding& declared = declared_here[0];
    EXPECT_EQ(declared.type, descriptor_type::constant_buffer);
    // The same number as the expected_cbuffer_index of the record, so the shaders find the block
    // at the register it is injected at.
    EXPECT_EQ(declared.slot, 13u);
    EXPECT_EQ(declared.space, starbolt::kInjectionSpace);
    EXPECT_TRUE(SameBufferRange(declared.buffer_source(&command_list), range));
  }
  mods::shader::OnDestroyDevice(&device);
  EXPECT_EQ(device.destroyed, std::vector<uint64_t>({range.buffer.handle}));
}

// The present handler's swap chain: it answers with the device it presents on.
class PresentingSwapchain final : public sim::UnsimulatedSwapchain {
 public:
  // Keeps a plain pointer and owns nothing, so the device has to outlive the swap chain.
  explicit PresentingSwapchain(api::device* device) : device_(device) {}
  api::device* get_device() override { return device_; }
  api::color_space get_color_space() const override { return api::color_space::hdr10_st2084; }

 private:
  api::device* device_;
};

// Answers with no device at all, so the present handler has to get the device from the swap chain.
class Queue final : public sim::UnsimulatedCommandQueue {
 public:
  api::device* get_device() override { return nullptr; }
};

// One present of `device`'s swap chain, as the host reports it to the module.
void Present(api::device* device) {
  PresentingSwapchain swapchain(device);
  // Queue and swap chain live for this one call only, so nothing in the handler may hold on to
  // them.
  Queue queue;
  mods::shader::OnPresent(&queue, &swapchain, nullptr, nullptr, 0, nullptr);
}

// The present handler: on D3D12 with the block delivered as a constant buffer, every present
// copies the block's current values into the presenting device's buffer; devices without the
// module's record, other APIs and the delivery turned off are left alone.
TEST_F(DeviceData, EveryPresentRefreshesTheBlockBufferOfItsDevice) {
  float block[21] = {};
  // The state refers to the block instead of copying it. Values written to the array later, both
  // before init and between presents, are thus what the module reads.
  State().injection_data = block;
  State().custom_shaders.resize(1);
  State().options.d3d12_use_constant_buffer = true;
  for (int i = 0; i < 21; ++i) {
    block[i] = static_cast<float>(i);
  }
  FakeDevice presenting(device_api::d3d12);
  FakeDevice other(device_api::d3d12);
  mods::shader::OnInitDevice(&presenting);
  mods::shader::OnInitDevice(&other);
  const api::resource presenting_buffer =
      mods::shader::GetShaderDeviceData(&presenting)->root_constants_buffer.buffer;
  const api::resource other_buffer =
      mods::shader::GetShaderDeviceData(&other)->root_constants_buffer.buffer;
  ASSERT_NE(presenting_buffer.handle, 0u);

  // The first and the last value change, so a refresh that copies only part of the block would be
  // noticed.
  block[0] = 1000.0f;
  block[20] = -3.5f;
  // Only the other device's init mapping is dropped. The presenting device keeps its own, which is
  // why two are expected there.
  other.mappings.clear();
  Present(&presenting);
  float stored[21];
  std::memcpy(stored, presenting.Contents(presenting_buffer).data(), sizeof(stored));
  EXPECT_EQ(std::memcmp(stored, block, sizeof(stored)), 0);
  ASSERT_EQ(presenting.mappings.size(), 2u) << "the fill at init, then the refresh";
  EXPECT_EQ(presenting.mappings[1].buffer, presenting_buffer.handle);
  EXPECT_EQ(presenting.mappings[1].access, api::map_access::write_only);
  EXPECT_TRUE(other.mappings.empty()) << "another device's buffer was touched";
  float untouched[21];
  std::memcpy(untouched, other.Contents(other_buffer).data(), sizeof(untouched));
  // The value from init. 1000 here would mean that the present had refreshed every device instead
  // of its own.
  EXPECT_EQ(untouched[0], 0.0f);

  // A failed map skips the frame and keeps the last values.
  presenting.fail_map = true;
  // This value must not arrive: after the failed mapping the buffer still holds the 1000 of the
  // present before.
  block[0] = 7.0f;
  Present(&presenting);
  std::memcpy(stored, presenting.Contents(presenting_buffer).data(), sizeof(stored));
  EXPECT_EQ(stored[0], 1000.0f);
  mods::shader::OnDestroyDevice(&presenting);
  mods::shader::OnDestroyDevice(&other);
}

TEST_F(DeviceData, PresentLeavesAloneWhatHasNoBlockBuffer) {
  struct Case {
    const char* name;
    device_api api;
    bool delivery;
    bool record;
  };
  // Each case takes away just one of the conditions for a refresh and keeps the others, so a
  // single missing check in the handler makes a case fail.
  const Case cases[] = {
      {"delivery off", device_api::d3d12, false, true},
      {"not D3D12", device_api::vulkan, true, true},
      {"no record of the module", device_api::d3d12, true, false},
  };
  float block[21] = {};
  State().injection_data = block;
  State().custom_shaders.resize(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State().options.d3d12_use_constant_buffer = c.delivery;
    FakeDevice device(c.api);
    // A device that never went through OnInitDevice has no record, so there is nothing to destroy
    // for it at the end either.
    if (c.record) {
      mods::shader::OnInitDevice(&device);
    }
    device.mappings.clear();
    Present(&device);
    EXPECT_TRUE(device.mappings.empty());
    // This list is not cleared after init, so it shows that neither init nor the present created a
    // buffer.
    EXPECT_TRUE(device.created.empty());
    if (c.record) {
      mods::shader::OnDestroyDevice(&device);
    }
  }
}

}  // namespace
}  // namespace luxara::testing
