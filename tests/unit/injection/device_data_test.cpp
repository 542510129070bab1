// The device record: its register and space, its constant buffers and their slots, the extra
// descriptor tables of declared resources, and what destroying the device leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "addon/injection_options.h"
#include "mods/device_data.h"
#include "mods/device_events.h"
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
using mods::shader::ModuleOptions;
using mods::shader::ShaderDeviceData;
using mods::shader::ShaderResourceBinding;
using mods::shader::State;

bool SameBufferRange(const api::buffer_range& a, const api::buffer_range& b) {
  return a.buffer == b.buffer && a.offset == b.offset && a.size == b.size;
}

// Values a declared constant buffer's source gives: value i of source s is 1000 s + i.
std::vector<uint32_t> SourceValues(uint32_t source, size_t count) {
  std::vector<uint32_t> values(count);
  for (size_t i = 0; i < count; ++i) {
    values[i] = 1000 * source + static_cast<uint32_t>(i);
  }
  return values;
}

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
  void SetUp() override {
    ModuleOptions() = {};
    mod::SetInjectionOptions();
    ModuleOptions().injection_slot_count = 21;
    State() = {};
    LogHost::Instance().Clear();
  }
  void TearDown() override {
    ModuleOptions() = {};
    State() = {};
  }

  // Declares one constant buffer per entry of `sizes` (one shader each), whose sources give
  // that many values.
  void DeclareSourcedConstantBuffers(const std::vector<size_t>& sizes) {
    sources_.clear();
    for (size_t i = 0; i < sizes.size(); ++i) {
      sources_.push_back(SourceValues(static_cast<uint32_t>(i + 1), sizes[i]));
    }
    for (size_t i = 0; i < sizes.size(); ++i) {
      ShaderResourceBinding declared =
          Declared(descriptor_type::constant_buffer, static_cast<uint32_t>(i), 0);
      declared.data_source = [this, i] { return std::span<const uint32_t>(sources_[i]); };
      State().custom_shaders.push_back(
          ShaderDeclaring(0x100 + static_cast<uint32_t>(i), {std::move(declared)}));
    }
  }

  ShaderResourceBinding& DeclaredResource(size_t shader) {
    return State().custom_shaders[shader].resources.front();
  }

  std::vector<std::vector<uint32_t>> sources_;
};

struct SlotCase {
  std::vector<size_t> values;  // per declared constant buffer
  // Per declared constant buffer: its slot, or none (offset 0, size 0) when it gets none.
  std::vector<std::pair<uint64_t, uint64_t>> slots;
  uint64_t buffer_size;
};

TEST_F(DeviceData, ConstantBuffersGetAlignedSlotsSideBySide) {
  const SlotCase cases[] = {
      {{21}, {{0, 256}}, 256},
      {{21, 70}, {{0, 256}, {256, 512}}, 768},
      {{64, 65}, {{0, 256}, {256, 512}}, 768},
      {{0, 21}, {{0, 0}, {0, 256}}, 256},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.values));
    State() = {};
    DeclareSourcedConstantBuffers(c.values);
    FakeDevice device(device_api::d3d12);
    mods::shader::OnInitDevice(&device);
    ShaderDeviceData* data = mods::shader::GetShaderDeviceData(&device);
    ASSERT_NE(data, nullptr);

    ASSERT_EQ(device.created.size(), 1u);
    const FakeDevice::Created& created = device.created.front();
    EXPECT_EQ(created.desc.type, api::resource_type::buffer);
    EXPECT_EQ(created.desc.buffer.size, c.buffer_size);
    EXPECT_EQ(created.desc.heap, api::memory_heap::cpu_to_gpu);
    EXPECT_EQ(created.desc.usage, api::resource_usage::constant_buffer);
    EXPECT_EQ(created.initial_state, api::resource_usage::constant_buffer);
    EXPECT_FALSE(created.had_initial_data);
    ASSERT_NE(data->shared_constants_buffer.handle, 0u);
    EXPECT_EQ(device.unmaps, 1);

    const std::vector<uint8_t>& contents = device.Contents(data->shared_constants_buffer);
    FakeCommandList command_list(&device);
    for (size_t i = 0; i < c.values.size(); ++i) {
      const auto [offset, size] = c.slots[i];
      ShaderResourceBinding& declared = DeclaredResource(i);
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

  sources_[1][69] = 4242;
  device.mappings.clear();
  EXPECT_TRUE(
      SameBufferRange(DeclaredResource(1).buffer_source(&command_list), {buffer, 256, 512}));
  ASSERT_EQ(device.mappings.size(), 1u);
  EXPECT_EQ(device.mappings[0].offset, 256u);
  EXPECT_EQ(device.mappings[0].size, 280u);
  EXPECT_EQ(device.mappings[0].access, api::map_access::write_only);
  uint32_t last = 0;
  std::memcpy(&last, device.Contents(buffer).data() + 256 + 4 * 69, 4);
  EXPECT_EQ(last, 4242u);

  // More values than the slot holds, or none: nothing to bind.
  sources_[0].assign(65, 7);
  EXPECT_TRUE(SameBufferRange(DeclaredResource(0).buffer_source(&command_list),
                              mods::shader::kNoBufferRange));
  sources_[0].clear();
  EXPECT_TRUE(SameBufferRange(DeclaredResource(0).buffer_source(&command_list),
                              mods::shader::kNoBufferRange));
  device.fail_map = true;
  EXPECT_TRUE(SameBufferRange(DeclaredResource(1).buffer_source(&command_list),
                              mods::shader::kNoBufferRange));
  mods::shader::OnDestroyDevice(&device);
}

TEST_F(DeviceData, DestroyedDeviceLeavesProvidersWithNothingToBind) {
  DeclareSourcedConstantBuffers({21});
  FakeDevice device(device_api::d3d12);
  const std::string address = mods::shader::AddressDecimal(&device);
  mods::shader::OnInitDevice(&device);
  const api::resource buffer = mods::shader::GetShaderDeviceData(&device)->shared_constants_buffer;
  mods::shader::OnDestroyDevice(&device);

  EXPECT_EQ(mods::shader::GetShaderDeviceData(&device), nullptr);
  EXPECT_EQ(device.destroyed, std::vector<uint64_t>({buffer.handle}));
  FakeCommandList command_list(&device);
  device.mappings.clear();
  EXPECT_TRUE(SameBufferRange(DeclaredResource(0).buffer_source(&command_list),
                              mods::shader::kNoBufferRange));
  EXPECT_TRUE(device.mappings.empty());
  EXPECT_EQ(LogHost::Instance().Lines(),
            std::vector<LoggedLine>({{3, "mods::shader::OnInitDevice(" + address + ")"},
                                     {3, "mods::shader::OnDestroyDevice(" + address + ")"}}));
}

TEST_F(DeviceData, BufferFailuresAreLoggedAndLeaveNoBuffer) {
  struct Case {
    bool block_as_constant_buffer;  // else one declared constant buffer with a source
    bool fail_create;
    bool fail_map;
    const char* line;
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
    State() = {};
    State().injection_data = block;
    ModuleOptions().d3d12_use_constant_buffer = c.block_as_constant_buffer;
    if (c.block_as_constant_buffer) {
      State().custom_shaders = {ShaderDeclaring(1, {})};
    } else {
      DeclareSourcedConstantBuffers({21});
    }
    FakeDevice device(device_api::d3d12);
    device.fail_create = c.fail_create;
    device.fail_map = c.fail_map;
    LogHost::Instance().Clear();
    mods::shader::OnInitDevice(&device);
    ShaderDeviceData* data = mods::shader::GetShaderDeviceData(&device);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->shared_constants_buffer.handle, 0u);
    EXPECT_TRUE(SameBufferRange(data->root_constants_buffer, mods::shader::kNoBufferRange));
    EXPECT_EQ(device.destroyed.size(), c.destroyed);
    FakeCommandList command_list(&device);
    const ShaderResourceBinding& declared = DeclaredResource(0);
    // Without a buffer there is nothing to bind.
    EXPECT_TRUE(!declared.buffer_source || SameBufferRange(declared.buffer_source(&command_list),
                                                           mods::shader::kNoBufferRange));
    const std::vector<LoggedLine> lines = LogHost::Instance().Lines();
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
  const Case cases[] = {{device_api::d3d12, mod::kInjectionSpace},
                        {device_api::vulkan, mod::kInjectionSpace},
                        {device_api::d3d11, 0},
                        {device_api::d3d9, 0}};
  for (const Case& c : cases) {
    FakeDevice device(c.api);
    mods::shader::OnInitDevice(&device);
    const ShaderDeviceData* data = mods::shader::GetShaderDeviceData(&device);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->expected_cbuffer_index, 13);
    EXPECT_EQ(data->injection_space, c.space) << static_cast<uint32_t>(c.api);
    EXPECT_TRUE(data->descriptor_tables.empty());
    EXPECT_TRUE(data->descriptor_params.empty());
    mods::shader::OnDestroyDevice(&device);
  }
}

TEST_F(DeviceData, VulkanTypeConflictLeavesNoExtraSets) {
  State().custom_shaders = {
      ShaderDeclaring(1, {Declared(descriptor_type::texture_shader_resource_view, 1, 0)}),
      ShaderDeclaring(2, {Declared(descriptor_type::constant_buffer, 1, 0)}),
  };
  ModuleOptions().clone_layouts = true;
  FakeDevice device(device_api::vulkan);
  mods::shader::OnInitDevice(&device);
  const ShaderDeviceData* data = mods::shader::GetShaderDeviceData(&device);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->descriptor_tables.empty());
  EXPECT_TRUE(data->descriptor_params.empty());
  EXPECT_FALSE(data->clone_layouts);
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
  ASSERT_EQ(data->descriptor_tables.size(), 3u);
  const auto& set0 = data->descriptor_tables[0];
  ASSERT_EQ(set0.size(), 2u);
  EXPECT_TRUE(SameRange(set0[0], Range(descriptor_type::constant_buffer, 0, 1, 0, 0)));
  EXPECT_TRUE(SameRange(set0[1], Range(descriptor_type::sampler, 1, 1, 0, 1)));
  EXPECT_TRUE(data->descriptor_tables[1].empty());
  ASSERT_EQ(data->descriptor_tables[2].size(), 1u);
  EXPECT_TRUE(SameRange(data->descriptor_tables[2][0],
                        Range(descriptor_type::texture_shader_resource_view, 3, 1, 2, 3)));
  ASSERT_EQ(data->descriptor_params.size(), 3u);
  EXPECT_TRUE(SameParam(data->descriptor_params[0], Table(set0)));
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
  const api::descriptor_range merged = Range(descriptor_type::constant_buffer, 2, 4, 0, 0);
  ASSERT_EQ(data->descriptor_tables.size(), 1u);
  ASSERT_EQ(data->descriptor_tables[0].size(), 1u);
  EXPECT_TRUE(SameRange(data->descriptor_tables[0][0], merged));
  ASSERT_EQ(data->descriptor_params.size(), 1u);
  EXPECT_TRUE(SameParam(data->descriptor_params[0], PushDescriptor(merged)));
  mods::shader::OnDestroyDevice(&device);
}

TEST_F(DeviceData, SeveralTypesBecomeRangesOfOnePushInTypeOrder) {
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
  EXPECT_TRUE(SameRange(table[2], Range(descriptor_type::constant_buffer, 4, 1, 0, 6)));
  ASSERT_EQ(data->descriptor_params.size(), 1u);
  EXPECT_EQ(data->descriptor_params[0].type,
            api::pipeline_layout_param_type::push_descriptors_with_ranges);
  EXPECT_EQ(data->descriptor_params[0].descriptor_table.count, 3u);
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
  FakeDevice device(device_api::d3d12);
  mods::shader::OnInitDevice(&device);
  const ShaderDeviceData* data = mods::shader::GetShaderDeviceData(&device);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(device.created.empty());
  EXPECT_TRUE(SameBufferRange(data->root_constants_buffer, mods::shader::kNoBufferRange));
  for (const CustomShader& shader : State().custom_shaders) {
    EXPECT_TRUE(shader.resources.empty());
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
  ModuleOptions().d3d12_use_constant_buffer = true;
  FakeDevice device(device_api::d3d12);
  mods::shader::OnInitDevice(&device);
  const ShaderDeviceData* data = mods::shader::GetShaderDeviceData(&device);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(device.created.size(), 1u);
  EXPECT_EQ(device.created[0].desc.buffer.size, 256u);
  const api::buffer_range range = data->root_constants_buffer;
  ASSERT_NE(range.buffer.handle, 0u);
  EXPECT_TRUE(SameBufferRange(range, {range.buffer, 0, 256}));
  EXPECT_EQ(std::memcmp(device.Contents(range.buffer).data(), block, sizeof(block)), 0);
  FakeCommandList command_list(&device);
  for (const CustomShader& shader : State().custom_shaders) {
    ASSERT_EQ(shader.resources.size(), 1u);
    const ShaderResourceBinding& declared = shader.resources[0];
    EXPECT_EQ(declared.type, descriptor_type::constant_buffer);
    EXPECT_EQ(declared.slot, 13u);
    EXPECT_EQ(declared.space, mod::kInjectionSpace);
    EXPECT_TRUE(SameBufferRange(declared.buffer_source(&command_list), range));
  }
  mods::shader::OnDestroyDevice(&device);
  EXPECT_EQ(device.destroyed, std::vector<uint64_t>({range.buffer.handle}));
}

}  // namespace
}  // namespace luxara::testing
