// Shader replacement over the pipeline tracker and a fake device: compile-time swaps, runtime
// replacement pipelines, what binding puts over the game's pipeline, and the log lines.
#include "utils/shader.h"

#include <semaphore>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/unit/tracking/fakes.h"
#include "tests/unit/tracking/tracking_host.h"
#include "utils/log_text.h"
#include "utils/shader_hash.h"

namespace luxara::utils::shader {
namespace {

using reshade::api::device_api;
using reshade::api::pipeline_stage;
using reshade::api::pipeline_subobject;
using reshade::api::pipeline_subobject_type;
using ::testing::ElementsAre;
using testing::FakeCommandList;
using testing::FakeDevice;
using testing::FreshHandle;
using ::testing::IsEmpty;
using testing::Program;
using testing::ShaderSubobject;
using testing::TrackingHost;

uint32_t HashOf(const std::vector<uint8_t>& code) {
  return ShaderHash(code.data(), code.size());
}

class ShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TrackingHost::Instance().ClearLog();
    Use(1);
    ASSERT_NE(Store(), nullptr);
  }
  void TearDown() override {
    OnDestroyDevice(&device_);
    pipeline::OnDestroyDevice(&device_);
    Use(0);
  }

  // Game programs no other test registers, and the add-on's programs that replace them.
  std::vector<uint8_t> NewProgram(size_t size = 256) {
    return Program(static_cast<uint32_t>(FreshHandle()), size);
  }

  // Creates a pipeline through the host events, with the device's replacements registered.
  reshade::api::pipeline Create(FakeDevice& device, std::vector<pipeline_subobject> subobjects,
                                reshade::api::pipeline pipeline = {FreshHandle()}) {
    const auto count = static_cast<uint32_t>(subobjects.size());
    pipeline::OnCreatePipeline(&device, {0x1000}, count, subobjects.data());
    pipeline::OnInitPipeline(&device, {0x1000}, count, subobjects.data(), pipeline);
    return pipeline;
  }

  PipelineShaderDetails Details(reshade::api::pipeline pipeline) {
    PipelineShaderDetails copy;
    pipeline::FindPipeline(pipeline, [&](const pipeline::PipelineDetails& record) {
      copy.replacement_pipeline = record.shader_details.replacement_pipeline;
      copy.replaced_stages = record.shader_details.replaced_stages;
      copy.resolved = record.shader_details.resolved;
    });
    return copy;
  }

  FakeDevice device_;
};

TEST_F(ShaderTest, CompileTimeSwapUsesTheReplacementInPlaceWithTheApisEntryPoint) {
  const auto game = NewProgram();
  const auto ours = NewProgram(512);
  AddCompileTimeShader(HashOf(game), {ours.data(), ours.size()});
  for (device_api api : {device_api::d3d12, device_api::vulkan}) {
    FakeDevice device(api);
    OnInitDevice(&device);
    ShaderSubobject compute(pipeline_subobject_type::compute_shader, game);
    compute.desc.entry_point = "CSMain";
    const auto pipeline = Create(device, {compute.subobject});
    EXPECT_EQ(compute.desc.code, ours.data()) << "the add-on's bytes, not a copy";
    EXPECT_EQ(compute.desc.code_size, 512u);
    if (api == device_api::vulkan) {
      EXPECT_STREQ(compute.desc.entry_point, "main");
    } else {
      EXPECT_EQ(compute.desc.entry_point, nullptr);
    }
    // Resolved at creation: no replacement pipeline, and binding puts nothing over it.
    const auto details = Details(pipeline);
    EXPECT_TRUE(details.resolved);
    EXPECT_EQ(details.replacement_pipeline.handle, 0u);
    FakeCommandList cmd(&device);
    pipeline::OnBindPipeline(&cmd, pipeline_stage::compute_shader, pipeline);
    EXPECT_THAT(cmd.bound, IsEmpty());
    EXPECT_TRUE(TrackingHost::Instance().Logged(
        3, "utils::shader::OnCreatePipeline(replacing " + log_text::Hash(HashOf(game)) +
               " with 512 bytes  at " + log_text::Address(ours.data()) + ")"));
    OnDestroyDevice(&device);
    pipeline::OnDestroyDevice(&device);
  }
}

TEST_F(ShaderTest, ReplacementOfSizeZeroIsIgnored) {
  const auto game = NewProgram();
  AddCompileTimeShader(HashOf(game), {game.data(), 0});
  OnInitDevice(&device_);
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, game);
  Create(device_, {compute.subobject});
  EXPECT_EQ(compute.desc.code, game.data());
  EXPECT_EQ(compute.desc.code_size, game.size());
}

TEST_F(ShaderTest, ReplacementsAreKeptPerDevice) {
  const auto game = NewProgram();
  const auto ours = NewProgram();
  AddCompileTimeShader(HashOf(game), {ours.data(), ours.size()});
  FakeDevice other;
  OnInitDevice(&other);
  OnDestroyDevice(&other);
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, game);
  // This test's device never had its init_device: nothing is replaced on it.
  Create(device_, {compute.subobject});
  EXPECT_EQ(compute.desc.code, game.data());
}

TEST_F(ShaderTest, TwoReplacedShadersShareOneReplacementPipeline) {
  const auto vertex = NewProgram();
  const auto pixel = NewProgram();
  const auto our_vertex = NewProgram(64);
  const auto our_pixel = NewProgram(96);
  AddRuntimeShader(HashOf(vertex), {our_vertex.data(), our_vertex.size()});
  AddRuntimeShader(HashOf(pixel), {our_pixel.data(), our_pixel.size()});
  OnInitDevice(&device_);
  ShaderSubobject vs(pipeline_subobject_type::vertex_shader, vertex);
  ShaderSubobject ps(pipeline_subobject_type::pixel_shader, pixel);
  const auto pipeline = Create(device_, {vs.subobject, ps.subobject});
  // The game's own pipeline keeps its code.
  EXPECT_EQ(vs.desc.code, vertex.data());

  const auto created = device_.Created();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_THAT(created[0].shaders, ElementsAre(our_vertex, our_pixel));
  const auto details = Details(pipeline);
  EXPECT_EQ(details.replacement_pipeline, created[0].pipeline);
  EXPECT_EQ(details.replaced_stages, 0x8u | 0x80u);
  EXPECT_TRUE(details.resolved);

  FakeCommandList cmd(&device_);
  pipeline::OnBindPipeline(&cmd, pipeline_stage::pixel_shader, pipeline);
  pipeline::OnBindPipeline(&cmd, pipeline_stage::hull_shader, pipeline);
  pipeline::OnBindPipeline(&cmd, pipeline_stage::all, pipeline);
  ASSERT_EQ(cmd.bound.size(), 2u);
  EXPECT_EQ(cmd.bound[0].pipeline, created[0].pipeline);
  EXPECT_EQ(cmd.bound[1].stages, pipeline_stage::all);

  // The replacement goes with the game's pipeline.
  pipeline::OnDestroyPipeline(&device_, pipeline);
  EXPECT_THAT(device_.Destroyed(), ElementsAre(created[0].pipeline));
}

TEST_F(ShaderTest, FailedReplacementIsLoggedAndResolvedWithoutOneOnFirstBind) {
  const auto game = NewProgram();
  const auto ours = NewProgram();
  AddRuntimeShader(HashOf(game), {ours.data(), ours.size()});
  OnInitDevice(&device_);
  device_.fail_pipeline_creation = true;
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, game);
  const auto pipeline = Create(device_, {compute.subobject});
  EXPECT_TRUE(TrackingHost::Instance().Logged(
      1, "utils::shader::PipelineShaderDetails(Failed to replace pipeline)"));
  EXPECT_FALSE(Details(pipeline).resolved);
  // Without a stored copy nothing can be rebuilt: the first bind resolves it as unreplaced.
  FakeCommandList cmd(&device_);
  pipeline::OnBindPipeline(&cmd, pipeline_stage::compute_shader, pipeline);
  EXPECT_THAT(cmd.bound, IsEmpty());
  EXPECT_TRUE(Details(pipeline).resolved);
  EXPECT_EQ(GetReplacementPipeline(pipeline).found, true);
}

// Every thread keeps a copy of what its binds read from a record: a pipeline destroyed and its
// handle made again, now for a replaced program, must be bound with its replacement on the thread
// that bound the old one and on any other that did.
TEST_F(ShaderTest, ABindAfterItsHandleWasMadeAgainFindsTheNewRecord) {
  const auto plain = NewProgram();
  const auto game = NewProgram();
  const auto ours = NewProgram(64);
  AddRuntimeShader(HashOf(game), {ours.data(), ours.size()});
  OnInitDevice(&device_);
  for (const bool other_thread : {false, true}) {
    SCOPED_TRACE(other_thread ? "bound on another thread" : "bound on this thread");
    ShaderSubobject old_code(pipeline_subobject_type::compute_shader, plain);
    const auto pipeline = Create(device_, {old_code.subobject});
    FakeCommandList cmd(&device_);
    // The other thread lives through the whole case, so that it keeps what it copied.
    std::binary_semaphore go(0);
    std::binary_semaphore done(0);
    bool stop = false;
    std::thread binder;
    if (other_thread) {
      binder = std::thread([&] {
        for (go.acquire(); !stop; go.acquire()) {
          pipeline::OnBindPipeline(&cmd, pipeline_stage::compute_shader, pipeline);
          done.release();
        }
      });
    }
    const auto bind = [&] {
      if (!other_thread) {
        pipeline::OnBindPipeline(&cmd, pipeline_stage::compute_shader, pipeline);
        return;
      }
      go.release();
      done.acquire();
    };
    bind();
    bind();
    EXPECT_THAT(cmd.bound, IsEmpty());

    pipeline::OnDestroyPipeline(&device_, pipeline);
    ShaderSubobject new_code(pipeline_subobject_type::compute_shader, game);
    Create(device_, {new_code.subobject}, pipeline);
    const auto created = device_.Created();
    const reshade::api::pipeline replacement =
        created.empty() ? reshade::api::pipeline{0} : created.back().pipeline;
    EXPECT_NE(replacement.handle, 0u);
    bind();
    EXPECT_EQ(cmd.bound.size(), 1u);
    EXPECT_TRUE(!cmd.bound.empty() && cmd.bound.back().pipeline == replacement);
    if (other_thread) {
      stop = true;
      go.release();
      binder.join();
    }
    pipeline::OnDestroyPipeline(&device_, pipeline);
  }
}

TEST_F(ShaderTest, RayTracingBindsWithAllStagesGetNoOverride) {
  const reshade::api::pipeline unknown{FreshHandle()};
  const auto answer = OnBindPipeline(nullptr, pipeline_stage::all, unknown,
                                     pipeline::PipelineKind::kRayTracing, nullptr);
  EXPECT_NE(answer.answered, 0u);
  EXPECT_EQ(answer.pipeline.handle, 0u);
}

TEST_F(ShaderTest, RegistrationLogsAndTheApiTableOverwrites) {
  const auto game = NewProgram();
  const auto general = NewProgram();
  const auto vulkan_only = NewProgram();
  AddCompileTimeShader(HashOf(game), {general.data(), general.size()});
  AddApiCompileTimeShader(device_api::vulkan, HashOf(game),
                          {vulkan_only.data(), vulkan_only.size()});
  FakeDevice vulkan(device_api::vulkan);
  OnInitDevice(&vulkan);
  const std::string hash = log_text::Hash(HashOf(game));
  auto& host = TrackingHost::Instance();
  EXPECT_TRUE(host.Logged(4, "utils::shader::OnInitDevice(Hooking device: " +
                                 std::to_string(reinterpret_cast<uintptr_t>(&vulkan)) +
                                 ", api: vulkan)"));
  EXPECT_TRUE(
      host.Logged(4, "utils::shader::OnInitDevice(Registered compile-time replacement: " + hash));
  EXPECT_TRUE(host.Logged(
      2,
      "utils::shader::OnInitDevice(Overwriting API-based compile-time replacement: " + hash + ")"));
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, game);
  Create(vulkan, {compute.subobject});
  EXPECT_EQ(compute.desc.code, vulkan_only.data());
  OnDestroyDevice(&vulkan);
  pipeline::OnDestroyDevice(&vulkan);
}

TEST(ShaderKeyHash, FollowsTheSharedFormula) {
  // FNV-1a over the 8 bytes of a null device is a fixed value; k = 0 mixes to 0.
  uint64_t fnv = 0xcbf29ce484222325ull;
  for (int i = 0; i < 8; ++i) {
    fnv = (fnv ^ 0) * 0x100000001b3ull;
  }
  EXPECT_EQ(ReplacementKeyHash{}({nullptr, 0}), fnv * 0xc6a4a7935bd1e995ull + 0xe6546b64ull);
  EXPECT_NE(ReplacementKeyHash{}({nullptr, 1}), ReplacementKeyHash{}({nullptr, 2}));
}

}  // namespace
}  // namespace luxara::utils::shader
