// The descriptors a custom shader declares, pushed before its command: looked up where the layout
// placed them, fetched from their sources, pushed in runs of consecutive bindings, and on D3D12 a
// graphics command's lone buffer UAV at binding 0 set as a root view on the native command list.
#include "mods/descriptor_push.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

constexpr api::pipeline_layout kInjectionLayout{0x1A70};
constexpr api::pipeline kPipeline{0x9000};
constexpr uint32_t kHash = 0xCC48C9CA;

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
  uint64_t get_native() const override { return native.Handle(); }
  void push_descriptors(api::shader_stage stages, api::pipeline_layout layout, uint32_t param,
                        const api::descriptor_table_update& update) override {
    Push push{stages, layout, param, update.binding, update.count, update.type, {}, {}};
    for (uint32_t i = 0; i < update.count; ++i) {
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
  binding.buffer_source = [buffer](api::command_list*) {
    return api::buffer_range{{buffer}, 0, 256};
  };
  return binding;
}

class DescriptorPush : public ::testing::Test {
 protected:
  void SetUp() override { LogHost::Instance().Clear(); }

  // The layout cloning's placements: t0, t1 and u0 in parameter 5, b2 in parameter 6.
  void PlaceResources() {
    details_.injection_layout = kInjectionLayout;
    Place(descriptor_type::texture_shader_resource_view, 0, {5, 0});
    Place(descriptor_type::texture_shader_resource_view, 1, {5, 1});
    Place(descriptor_type::buffer_unordered_access_view, 0, {5, 0});
    Place(descriptor_type::constant_buffer, 2, {6, 0});
  }
  void Place(descriptor_type type, uint32_t slot, utils::pipeline_layout::PushLocation at) {
    details_.descriptor_push_locations[{static_cast<uint32_t>(type), slot, 0}] = at;
  }
  void Push(const std::vector<ShaderResourceBinding>& resources, bool is_compute) {
    CustomShader entry;
    entry.hash = kHash;
    entry.resources = resources;
    mods::shader::PushDeclaredDescriptors(
        {&cmd_, device_.get_api(), details_, kPipeline, is_compute, entry.resources}, entry);
  }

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
  ASSERT_EQ(cmd_.pushes.size(), 2u);
  const PushRecorder::Push& views = cmd_.pushes[0];
  EXPECT_EQ(views.stages, api::shader_stage::compute);
  EXPECT_EQ(views.layout, kInjectionLayout);
  EXPECT_EQ(views.param, 5u);
  EXPECT_EQ(views.binding, 0u);
  EXPECT_EQ(views.type, descriptor_type::texture_shader_resource_view);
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
  EXPECT_EQ(calls[0].gpu_address, 0xD0000000ABull);
}

TEST_F(DescriptorPush, AComputeCommandsBufferUavIsPushed) {
  PlaceResources();
  Push({View(descriptor_type::buffer_unordered_access_view, 0, 0xAB)}, true);
  ASSERT_EQ(cmd_.pushes.size(), 1u);
  EXPECT_EQ(cmd_.pushes[0].type, descriptor_type::buffer_unordered_access_view);
  EXPECT_THAT(cmd_.pushes[0].handles, ElementsAre(0xABu));
  EXPECT_THAT(cmd_.native.RootUavCalls(), IsEmpty());
}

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
  EXPECT_THAT(cmd_.pushes, IsEmpty());
  EXPECT_THAT(LogHost::Instance().Lines(), ElementsAre(LoggedLine{2, GetParam().line}));
}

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
