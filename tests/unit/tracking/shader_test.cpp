// Shader replacement over the pipeline tracker and a fake device: compile-time swaps, runtime
// replacement pipelines, what binding puts over the game's pipeline, and the log lines.
#include "utils/shader.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/program_code.h"
#include "tests/unit/tracking/fakes.h"
#include "tests/unit/tracking/tracking_host.h"
#include "utils/log_text.h"
#include "utils/pipeline_layout.h"
#include "utils/shader_hash.h"
#include "utils/use_reason.h"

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
    Use(utils::kAttach);
    ASSERT_NE(Store(), nullptr);
  }
  void TearDown() override {
    OnDestroyDevice(&device_);
    pipeline::OnDestroyDevice(&device_);
    Use(utils::kDetach);
  }

  // Game programs no other test registers.
  std::vector<uint8_t> NewProgram(size_t size = 256) {
    return Program(static_cast<uint32_t>(FreshHandle()), size);
  }
  // Replacement code lives for the process, as the add-on's constant data does: the source
  // tables keep every span they were given, and each device registers them all.
  static const std::vector<uint8_t>& Kept(std::vector<uint8_t> code) {
    static std::deque<std::vector<uint8_t>> kept;
    return kept.emplace_back(std::move(code));
  }
  // The add-on's programs that replace them, as SPIR-V: what the devices of these tests take.
  static const std::vector<uint8_t>& NewReplacement(size_t size = 256) {
    return Kept(testing::SpirvCode(static_cast<uint32_t>(FreshHandle()), size));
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
  const auto& ours = NewReplacement(512);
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
  const auto& ours = NewReplacement();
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
  const auto& our_vertex = NewReplacement(64);
  const auto& our_pixel = NewReplacement(96);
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
  const auto& ours = NewReplacement();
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

// Whether every replacement the device built was destroyed exactly once.
::testing::AssertionResult EachBuiltPipelineDestroyedOnce(const FakeDevice& device) {
  std::vector<uint64_t> created;
  for (const FakeDevice::CreatedPipeline& pipeline : device.Created()) {
    created.push_back(pipeline.pipeline.handle);
  }
  std::vector<uint64_t> destroyed;
  for (const reshade::api::pipeline pipeline : device.Destroyed()) {
    destroyed.push_back(pipeline.handle);
  }
  std::sort(created.begin(), created.end());
  std::sort(destroyed.begin(), destroyed.end());
  if (created == destroyed) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << created.size() << " built, " << destroyed.size()
                                       << " destroyed, not the same pipelines";
}

// Threads that ask for one pipeline's replacement at the same moment, each released by `start`.
template <class Ask>
void AskTogether(int threads, Ask ask) {
  std::atomic<int> waiting{threads};
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) {
      }
      ask(t);
    });
  }
  for (std::thread& thread : running) {
    thread.join();
  }
}

// A game program with a runtime replacement on the device.
class ReplacementRaces : public ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    AddRuntimeShader(HashOf(game_), {ours_.data(), ours_.size()});
    OnInitDevice(&device_);
  }

  // A pipeline whose replacement failed when it was created, with a copy of its subobjects kept
  // in its record (as pipeline copies keep one): the replacement is built on first use.
  reshade::api::pipeline UnbuiltPipeline() {
    device_.fail_pipeline_creation = true;
    const auto pipeline = Create(device_, {compute_.subobject});
    device_.fail_pipeline_creation = false;
    pipeline::ModifyPipeline(pipeline, [&](pipeline::PipelineDetails& record) {
      record.shader_details.subobjects = pipeline::SubobjectCopy(1, &compute_.subobject);
    });
    return pipeline;
  }

  const std::vector<uint8_t> game_ = NewProgram();
  const std::vector<uint8_t>& ours_ = NewReplacement();
  ShaderSubobject compute_{pipeline_subobject_type::compute_shader, game_};
};

TEST_F(ReplacementRaces, ThreadsBuildingOneReplacementAtOnceAllGetTheOneKept) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    const auto pipeline = UnbuiltPipeline();
    std::vector<ReplacementPipeline> answers(kThreads);
    AskTogether(kThreads, [&](int t) { answers[t] = GetReplacementPipeline(pipeline); });
    const PipelineShaderDetails kept = Details(pipeline);
    ASSERT_TRUE(kept.resolved);
    ASSERT_NE(kept.replacement_pipeline.handle, 0u);
    for (const ReplacementPipeline& answer : answers) {
      EXPECT_TRUE(answer.found);
      EXPECT_EQ(answer.pipeline, kept.replacement_pipeline);
      EXPECT_EQ(answer.stages, 0x800u);
    }
    pipeline::OnDestroyPipeline(&device_, pipeline);
    ASSERT_TRUE(EachBuiltPipelineDestroyedOnce(device_)) << "round " << round;
  }
}

TEST_F(ReplacementRaces, AGamePipelineDestroyedWhileThreadsBuildItsReplacementLeaksNone) {
  constexpr int kThreads = 6;
  for (int round = 0; round < 20; ++round) {
    const auto pipeline = UnbuiltPipeline();
    AskTogether(kThreads, [&](int t) {
      if (t == 0) {
        pipeline::OnDestroyPipeline(&device_, pipeline);
        return;
      }
      for (int ask = 0; ask < 10; ++ask) {
        const ReplacementPipeline answer = GetReplacementPipeline(pipeline);
        EXPECT_TRUE(!answer.found || answer.stages == 0x800u);
      }
    });
    // Gone from the table: asked again, nothing is built.
    EXPECT_FALSE(GetReplacementPipeline(pipeline).found);
    ASSERT_TRUE(EachBuiltPipelineDestroyedOnce(device_)) << "round " << round;
  }
}

// Every thread keeps a copy of what its binds read from a record: a pipeline destroyed and its
// handle made again, now for a replaced program, must be bound with its replacement on the thread
// that bound the old one and on any other that did.
TEST_F(ShaderTest, ABindAfterItsHandleWasMadeAgainFindsTheNewRecord) {
  const auto plain = NewProgram();
  const auto game = NewProgram();
  const auto& ours = NewReplacement(64);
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
  const auto& general = NewReplacement();
  const auto& vulkan_only = NewReplacement();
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

// How many lines at `level` contain `text`.
size_t CountLogged(int level, const std::string& text) {
  size_t count = 0;
  for (const TrackingHost::Line& line : TrackingHost::Instance().Lines()) {
    count += line.level == level && line.text.find(text) != std::string::npos ? 1 : 0;
  }
  return count;
}

std::string MisfitLine(uint32_t hash, const FakeDevice& device, const std::string& reason) {
  return "utils::shader::OnCreatePipeline(Not replacing " + log_text::Hash(hash) + " on device " +
         log_text::Handle(reinterpret_cast<uintptr_t>(&device)) + ": " + reason +
         "; the game's own program is kept)";
}

// Code a device cannot read never reaches it, neither swapped in at creation nor built into a
// replacement pipeline; each program says so once per device, however many pipelines use it.
// (The Linux builds' Direct3D 12 device is the simulation's, which takes SPIR-V.)
TEST_F(ShaderTest, CodeTheDeviceCannotReadStaysOutAndIsLoggedOncePerProgramAndDevice) {
  const auto game = NewProgram();
  // A Direct3D 12 program, which no device here can read.
  std::vector<uint8_t> dxbc = NewProgram();
  std::copy_n("DXBC", 4, dxbc.begin());
  const auto& dxil = Kept(std::move(dxbc));
  const auto& spirv = NewReplacement();
  AddApiCompileTimeShader(device_api::d3d12, HashOf(game), {dxil.data(), dxil.size()});
  AddApiRuntimeShader(device_api::d3d12, HashOf(game), {dxil.data(), dxil.size()});
  AddApiCompileTimeShader(device_api::vulkan, HashOf(game), {dxil.data(), dxil.size()});
  AddApiRuntimeShader(device_api::vulkan, HashOf(game), {dxil.data(), dxil.size()});
  FakeDevice d3d12(device_api::d3d12);
  FakeDevice vulkan(device_api::vulkan);
  for (FakeDevice* device : {&d3d12, &vulkan}) {
    OnInitDevice(device);
    for (int pipeline = 0; pipeline < 3; ++pipeline) {
      ShaderSubobject compute(pipeline_subobject_type::compute_shader, game);
      const auto created = Create(*device, {compute.subobject});
      EXPECT_EQ(compute.desc.code, game.data());
      EXPECT_EQ(Details(created).replacement_pipeline.handle, 0u);
    }
    EXPECT_THAT(device->Created(), IsEmpty()) << "no replacement pipeline was built";
    EXPECT_EQ(
        CountLogged(2, MisfitLine(HashOf(game), *device, "this build carries no SPIR-V program")),
        1u);
  }
  EXPECT_EQ(CountLogged(2, "Not replacing " + log_text::Hash(HashOf(game))), 2u);

  // The same program in the device's own format is swapped in.
  AddApiCompileTimeShader(device_api::vulkan, HashOf(game), {spirv.data(), spirv.size()});
  FakeDevice later(device_api::vulkan);
  OnInitDevice(&later);
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, game);
  Create(later, {compute.subobject});
  EXPECT_EQ(compute.desc.code, spirv.data());
  for (FakeDevice* device : {&d3d12, &vulkan, &later}) {
    OnDestroyDevice(device);
    pipeline::OnDestroyDevice(device);
  }
}

// The programs read the whole injected block: a pipeline whose layout does not hold all of it
// keeps the game's program, at creation and at runtime.
TEST_F(ShaderTest, APipelineWhoseLayoutLacksTheWholeBlockKeepsTheGamesProgram) {
  Options options;
  options.injected_slots = 21;
  SetOptions(options);
  struct LayoutCase {
    const char* name;
    bool recorded;
    int32_t injection_index;
    uint32_t injected_count;
    bool replaced;
  };
  const LayoutCase cases[] = {
      {"an unknown layout", false, -1, 0, false},
      {"a layout left alone", true, -1, 0, false},
      {"a layout with 4 of the 21 values", true, 1, 4, false},
      {"a layout with the whole block", true, 1, 21, true},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const reshade::api::pipeline_layout layout{FreshHandle()};
    if (c.recorded) {
      reshade::api::pipeline_layout_param params[2] = {};
      params[1].type = reshade::api::pipeline_layout_param_type::push_constants;
      params[1].push_constants = {0, 13, 50, c.injected_count, reshade::api::shader_stage::all};
      pipeline_layout::OnInitPipelineLayout(&device_, 2, params, layout);
      pipeline_layout::UpdatePipelineLayoutData(
          layout, [&](pipeline_layout::PipelineLayoutData& d) {
            d.injection_index = c.injection_index;
            d.injection_layout = c.injection_index >= 0 ? layout : reshade::api::pipeline_layout{0};
          });
    }
    const auto at_creation = NewProgram();
    const auto at_runtime = NewProgram();
    const auto& ours = NewReplacement();
    AddCompileTimeShader(HashOf(at_creation), {ours.data(), ours.size()});
    AddRuntimeShader(HashOf(at_runtime), {ours.data(), ours.size()});
    OnInitDevice(&device_);
    ShaderSubobject swapped(pipeline_subobject_type::compute_shader, at_creation);
    pipeline::OnCreatePipeline(&device_, layout, 1, &swapped.subobject);
    EXPECT_EQ(swapped.desc.code, c.replaced ? ours.data() : at_creation.data());
    ShaderSubobject built(pipeline_subobject_type::compute_shader, at_runtime);
    const reshade::api::pipeline pipeline{FreshHandle()};
    pipeline::OnInitPipeline(&device_, layout, 1, &built.subobject, pipeline);
    EXPECT_EQ(Details(pipeline).replacement_pipeline.handle != 0, c.replaced);
    pipeline_layout::OnDestroyPipelineLayout(&device_, layout);
  }
  SetOptions({});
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
