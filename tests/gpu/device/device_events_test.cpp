// The simulated device fires the host's events where the host fires them, with their arguments,
// to an add-on loaded into the simulation host; and it honours what the add-on answers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/device/hooked_calls.h"
#include "sim/host/sim_host.h"
#include "tests/fixtures/recording_addon/recorded_event.h"
#include "tests/gpu/device/device_fixture.h"

namespace luxara::tests {
namespace {

using reshade::api::addon_event;
namespace game = sim::game;

// Drives the simulated device through the sim::hooked calls while a recording add-on is loaded,
// then compares what the add-on saw with what was done. LutPass carries one compute pass from
// layout to readback, and the DeviceEvents fixture loads the add-on and hands out copies of its
// record. Some tests first call configure_ to make the add-on change a layout or skip a dispatch,
// which has to happen before the call it is to affect. The failure tests also read the device's
// log lines. Objects are destroyed before the device they came from.
constexpr uint32_t kLutSize = 32;

// Linear search by name; an unknown name gives 0, not an error.
uint32_t HashOf(std::string_view name) {
  for (const game::GameProgram& program : game::GamePrograms()) {
    if (name == program.name) {
      return program.hash;
    }
  }
  return 0;
}

// One LUT-builder pass of the game, driven through the hooked calls.
struct LutPass {
  // The pass keeps a reference, so the device has to outlive it. Calls go in the order
  // CreateLayout, CreatePipeline, CreateResources, Record; ReadLut shows the result only after the
  // recorded list has executed. There is no destructor, so a test calls Destroy or releases the
  // handles itself.
  sim::Device& device;
  game::GameRootSignature signature;
  // Handles stay zero until the matching create call fills them. A test may stop early: the
  // replaced-parameters test calls Destroy with only the layout made.
  api::pipeline_layout layout{0};
  api::pipeline pipeline{0};
  api::resource constants{0}, lut{0};
  api::resource_view lut_view{0};
  api::descriptor_table tables[game::kRootParamCount] = {};

  explicit LutPass(sim::Device& d) : device(d) {}

  // Takes the parameters from the caller instead of using signature directly, so that a test can
  // pass a shortened list.
  bool CreateLayout(std::span<const api::pipeline_layout_param> params) {
    return sim::hooked::CreateRootSignature(device, params, &layout);
  }
  // Needs the layout first, since the pipeline is created against it.
  bool CreatePipeline(std::string_view program) {
    const std::vector<uint8_t> code = game::ForgedProgram(program, HashOf(program));
    return sim::hooked::CreateComputePipeline(device, layout, code, &pipeline);
  }
  // Returns void because the fatal ASSERT macros need that. A failed ASSERT leaves only this
  // method, and the calling test goes on. The layout has to exist already, as the descriptor
  // tables are allocated from it.
  void CreateResources() {
    // MiscCB with k = 1, b = 300, a = 1e-4.
    float misc[16] = {};
    // Floats 8 to 10 lie at byte offsets 32, 36 and 40 of the 64-byte buffer; the rest stays zero.
    misc[8] = 1.0f;
    misc[9] = 300.0f;
    misc[10] = 1e-4f;
    api::resource_desc buffer{};
    buffer.type = api::resource_type::buffer;
    buffer.buffer = {sizeof(misc), 0};
    buffer.usage = api::resource_usage::constant_buffer;
    const api::subresource_data data{misc, 0, 0};
    ASSERT_TRUE(sim::hooked::CreateResource(device, buffer, &data, buffer.usage, &constants));
    // Created without initial data and already in the unordered-access state, so Record needs no
    // barrier before its dispatch. The skipped-dispatch test relies on the texture reading zero
    // until a dispatch writes it.
    ASSERT_TRUE(sim::hooked::CreateResource(device, DeviceTest::TextureDesc(32, 32, 32), nullptr,
                                            api::resource_usage::unordered_access, &lut));
    api::resource_view_desc view{};
    view.type = api::resource_view_type::texture_3d;
    view.format = api::format{2};
    ASSERT_TRUE(sim::hooked::CreateResourceView(device, lut, api::resource_usage::unordered_access,
                                                view, &lut_view));
    // Allocates a table for every root parameter, also those this pass writes nothing into,
    // because Record binds the whole array starting at parameter 0.
    for (uint32_t p = 0; p < game::kRootParamCount; ++p) {
      ASSERT_TRUE(device.allocate_descriptor_tables(1, layout, p, &tables[p]));
    }
    // The all-ones size stands for the whole buffer from offset 0.
    const api::buffer_range range{constants, 0, ~uint64_t{0}};
    const api::descriptor_table_update updates[] = {
        {tables[game::kConstantBuffers], 2, 0, 1, api::descriptor_type::constant_buffer, &range},
        {tables[game::kUnorderedAccess], 0, 0, 1,
         api::descriptor_type::texture_unordered_access_view, &lut_view},
    };
    // Both writes go in one call, so the add-on gets a single update event with a count of 2.
    sim::hooked::UpdateDescriptorTables(device, updates);
  }
  // Returns what the hooked dispatch returns, which is false when the add-on chose to skip it.
  // Recording runs nothing yet; the caller still has to execute the list.
  bool Record(sim::CommandList& list) {
    sim::hooked::BindPipeline(list, api::pipeline_stage::compute_shader, pipeline);
    sim::hooked::BindDescriptorTables(list, api::shader_stage::all_compute, layout, 0, tables);
    // 32 / 8 = 4 groups along x and y and 32 along z, the counts the event test expects to see in
    // the dispatch event.
    return sim::hooked::Dispatch(list, kLutSize / 8, kLutSize / 8, kLutSize);
  }
  // Copies the raw bytes into floats with memcpy, which avoids reading a byte buffer through a
  // float pointer.
  std::vector<float> ReadLut() {
    const auto bytes = device.gpu()->Readback(*device.TextureOf(lut));
    std::vector<float> texels(bytes.size() / sizeof(float));
    std::memcpy(texels.data(), bytes.data(), bytes.size());
    return texels;
  }
  // Releases users before what they use: tables before the view, the view before its texture, the
  // pipeline before its layout. The expected event list fixes the last pair, destroy_pipeline
  // before destroy_pipeline_layout.
  void Destroy() {
    device.free_descriptor_tables(game::kRootParamCount, tables);
    sim::hooked::DestroyResourceView(device, lut_view);
    sim::hooked::DestroyResource(device, lut);
    sim::hooked::DestroyResource(device, constants);
    sim::hooked::DestroyPipeline(device, pipeline);
    sim::hooked::DestroyRootSignature(device, layout);
  }
};

// Red of texel (16, 16, 16): grid value 0.21140245 through the game curve with k = 1.
float CentreRed(const std::vector<float>& texels) {
  // With four floats per texel the index is ((16 * 32 + 16) * 32 + 16) * 4 = 67648.
  return texels[((size_t{16} * kLutSize + 16) * kLutSize + 16) * 4];
}

// Loads the add-on afresh for each test and reaches its record through two exported functions.
// Events and EventNumbers copy that record, while Find returns a pointer with a short life.
class DeviceEvents : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A skip inside the base SetUp only leaves that function, so it has to be checked here before
    // any work with the GPU.
    if (IsSkipped()) {
      return;
    }
    sim::ResetHost();
    sim::SetStderrLogLevel(0);
    sim::LoadOutcome outcome = sim::LoadAddon(LUXARA_RECORDING_ADDON_PATH);
    // On failure this returns before addon_ is assigned, so TearDown has no library to unload.
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    addon_ = outcome.addon;
    // Looked up by exported name, so the strings have to match the add-on's symbols exactly. Both
    // pointers lead into the loaded library and are invalid once TearDown unloads it.
    events_ = reinterpret_cast<RecorderEvents>(dlsym(addon_.library, "LuxaraRecorderEvents"));
    configure_ =
        reinterpret_cast<RecorderConfigure>(dlsym(addon_.library, "LuxaraRecorderConfigure"));
    ASSERT_NE(events_, nullptr);
    ASSERT_NE(configure_, nullptr);
  }
  // Also runs after a skipped or failed SetUp, hence the test for a library. The add-on is
  // unloaded before the host is reset.
  void TearDown() override {
    if (addon_.library != nullptr) {
      sim::UnloadAddon(addon_);
    }
    sim::ResetHost();
    DeviceTest::TearDown();
  }

  // Copies the add-on's array, so the result is a snapshot that later events cannot change.
  std::vector<RecordedEvent> Events() const {
    size_t count = 0;
    const RecordedEvent* first = events_(&count);
    return {first, first + count};
  }
  std::vector<addon_event> EventNumbers() const {
    std::vector<addon_event> numbers;
    for (const RecordedEvent& event : Events()) {
      numbers.push_back(static_cast<addon_event>(event.event));
    }
    return numbers;
  }
  // Gives the first event of that kind, or null if there was none. The pointer leads into a buffer
  // kept per thread, which the next Find on the same thread overwrites, so use one result before
  // asking for another.
  const RecordedEvent* Find(addon_event event) const {
    static thread_local std::vector<RecordedEvent> kept;
    kept = Events();
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const RecordedEvent& e) {
      return e.event == static_cast<uint32_t>(event);
    });
    return found != kept.end() ? &*found : nullptr;
  }

  sim::LoadedAddon addon_;
  RecorderEvents events_ = nullptr;
  RecorderConfigure configure_ = nullptr;
};

// Uses hooked calls for the device and the command list as well, so that their init, reset and
// destroy events are recorded too. The arguments are checked while the objects live, the order
// only after the device is gone.
TEST_F(DeviceEvents, EveryEventArrivesInTheHostsOrderWithItsArguments) {
  std::unique_ptr<sim::Device> device = sim::hooked::CreateDevice(gpu());
  // Converted to the interface pointer first, because that is the address an add-on sees; a
  // base-class pointer can differ from the pointer to the whole object.
  const uint64_t device_address =
      reinterpret_cast<uint64_t>(static_cast<api::device*>(device.get()));
  {
    LutPass pass(*device);
    ASSERT_TRUE(pass.CreateLayout(pass.signature.params));
    ASSERT_TRUE(pass.CreatePipeline("LutBaseProgram"));
    pass.CreateResources();
    std::unique_ptr<sim::CommandList> list = sim::hooked::CreateCommandList(*device);
    sim::hooked::ResetCommandList(*list);
    EXPECT_TRUE(pass.Record(*list));
    EXPECT_TRUE(list->Execute());
    // Shows that the pass really ran with the add-on loaded and only watching.
    EXPECT_NEAR(CentreRed(pass.ReadLut()), 0.33679f, 2e-4f);
    sim::hooked::DestroyCommandList(std::move(list));

    const std::vector<RecordedEvent> events = Events();
    // Picks the first event of a kind; each kind asked for occurs once in this test.
    const auto at = [&](addon_event e) {
      return *std::find_if(events.begin(), events.end(),
                           [&](const RecordedEvent& r) { return r.event == uint32_t(e); });
    };
    EXPECT_EQ(at(addon_event::init_device).object, device_address);
    EXPECT_EQ(at(addon_event::create_pipeline_layout).count, 4u);
    EXPECT_EQ(at(addon_event::init_pipeline_layout).handle, pass.layout.handle);
    EXPECT_EQ(at(addon_event::init_pipeline_layout).count, 4u);
    // While a pipeline is being created it has no handle yet, so the create event carries the
    // layout's handle. The init event below carries the new pipeline's.
    EXPECT_EQ(at(addon_event::create_pipeline).handle, pass.layout.handle);
    EXPECT_EQ(at(addon_event::create_pipeline).values[0],
              uint32_t(api::pipeline_subobject_type::compute_shader));
    EXPECT_EQ(at(addon_event::init_pipeline).handle, pass.pipeline.handle);
    EXPECT_EQ(at(addon_event::update_descriptor_tables).count, 2u);
    EXPECT_EQ(at(addon_event::bind_pipeline).handle, pass.pipeline.handle);
    EXPECT_EQ(at(addon_event::bind_pipeline).values[0],
              uint32_t(api::pipeline_stage::compute_shader));
    EXPECT_EQ(at(addon_event::bind_descriptor_tables).handle, pass.layout.handle);
    EXPECT_EQ(at(addon_event::bind_descriptor_tables).count, 4u);
    // The count holds the groups along x, and the two values those along y and z: 4, 4 and 32.
    EXPECT_EQ(at(addon_event::dispatch).count, 4u);
    EXPECT_EQ(at(addon_event::dispatch).values[0], 4u);
    EXPECT_EQ(at(addon_event::dispatch).values[1], 32u);
    pass.Destroy();
  }
  sim::hooked::DestroyDevice(std::move(device));

  // The full sequence, with nothing in between: creating resources and views and executing the
  // list leave no entry in this record. The table update comes before the command list's events
  // because CreateResources runs before the list is created.
  const std::vector<addon_event> expected = {
      addon_event::init_device,
      addon_event::create_pipeline_layout,
      addon_event::init_pipeline_layout,
      addon_event::create_pipeline,
      addon_event::init_pipeline,
      addon_event::update_descriptor_tables,
      addon_event::init_command_list,
      addon_event::reset_command_list,
      addon_event::bind_pipeline,
      addon_event::bind_descriptor_tables,
      addon_event::dispatch,
      addon_event::destroy_command_list,
      addon_event::destroy_pipeline,
      addon_event::destroy_pipeline_layout,
      addon_event::destroy_device,
  };
  EXPECT_EQ(EventNumbers(), expected);
}

// The add-on appends a root-constant parameter during the create event. Both the init event and
// the device's own layout record have to show the changed list, not the one the test passed.
TEST_F(DeviceEvents, ATrueCreateLayoutResultMakesTheDeviceUseTheReplacedParameters) {
  configure_(kRecorderAppendRootConstants);
  sim::Device device(gpu());
  LutPass pass(device);
  ASSERT_TRUE(pass.CreateLayout(pass.signature.params));
  const RecordedEvent* init = Find(addon_event::init_pipeline_layout);
  ASSERT_NE(init, nullptr);
  // The game's four parameters plus the appended one.
  EXPECT_EQ(init->count, 5u);
  EXPECT_EQ(init->values[0], uint32_t(api::pipeline_layout_param_type::push_constants));
  const sim::LayoutRecord* layout = device.FindLayout(pass.layout);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->layout.params().size(), 5u);
  EXPECT_EQ(layout->layout.push_constant_bytes(), kRecorderConstantCount * 4);
  // Each of the four descriptor tables costs one dword, and each constant costs one more.
  EXPECT_EQ(layout->layout.root_dwords(), 4 + kRecorderConstantCount);
  pass.Destroy();
}

// The skip shows in three places: Record returns false, the list still executes because the binds
// alone are valid, and the texture keeps its initial zero.
TEST_F(DeviceEvents, ATrueDispatchResultSkipsTheCommand) {
  configure_(kRecorderSkipDispatches);
  sim::Device device(gpu());
  LutPass pass(device);
  ASSERT_TRUE(pass.CreateLayout(pass.signature.params));
  ASSERT_TRUE(pass.CreatePipeline("LutBaseProgram"));
  pass.CreateResources();
  sim::CommandList list(device);
  EXPECT_FALSE(pass.Record(list));
  EXPECT_TRUE(list.Execute());
  EXPECT_EQ(CentreRed(pass.ReadLut()), 0.0f) << "the skipped dispatch ran";
  // The event has to arrive even though the command was dropped, since the add-on's answer to it
  // is what drops the command.
  EXPECT_NE(Find(addon_event::dispatch), nullptr);
  pass.Destroy();
}

// Lets an add-on match a create event with its init event by thread alone, even when several
// threads create pipelines at once.
TEST_F(DeviceEvents, CreateAndInitOfOnePipelineArriveOnOneThread) {
  sim::Device device(gpu());
  LutPass pass(device);
  ASSERT_TRUE(pass.CreateLayout(pass.signature.params));
  constexpr int kThreads = 3;
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates under them.
  std::vector<api::pipeline> pipelines(kThreads, api::pipeline{0});
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value, because the loop goes on changing i while the threads run.
    threads.emplace_back([&, i] {
      const std::vector<uint8_t> code = game::ForgedProgram("LutBaseProgram", 0x2FB33141);
      sim::hooked::CreateComputePipeline(device, pass.layout, code, &pipelines[i]);
    });
  }
  // All threads have to finish before the handles and the event record are read.
  for (std::thread& thread : threads) {
    thread.join();
  }
  const std::vector<RecordedEvent> events = Events();
  for (const api::pipeline pipeline : pipelines) {
    ASSERT_NE(pipeline.handle, 0u);
    const auto init = std::find_if(events.begin(), events.end(), [&](const RecordedEvent& e) {
      return e.event == uint32_t(addon_event::init_pipeline) && e.handle == pipeline.handle;
    });
    ASSERT_NE(init, events.end());
    // The create of this pipeline is the last create on the init's thread before it.
    const auto create =
        std::find_if(std::make_reverse_iterator(init), events.rend(), [&](const RecordedEvent& e) {
          // The search runs backwards from the event just before the init. Creates from other
          // threads may lie between the two, so the thread is compared instead of expecting the
          // events side by side.
          return e.event == uint32_t(addon_event::create_pipeline) && e.thread == init->thread;
        });
    EXPECT_NE(create, events.rend()) << "init_pipeline without a create on its thread";
  }
  // The set drops duplicates, so three entries mean three distinct handles, although all pipelines
  // came from the same code and are still alive.
  const auto unique_handles =
      std::set<uint64_t>{pipelines[0].handle, pipelines[1].handle, pipelines[2].handle};
  EXPECT_EQ(unique_handles.size(), 3u) << "live handles were reused";
  for (const api::pipeline pipeline : pipelines) {
    // This test holds the three pipelines itself, pass.pipeline being unused, so it releases them
    // and the layout by hand instead of through Destroy.
    device.destroy_pipeline(pipeline);
  }
  device.destroy_pipeline_layout(pass.layout);
}

// Four tables at one dword each plus 61 constants make 65, one more than the 64 a Direct3D 12 root
// signature can hold.
TEST_F(DeviceEvents, ALayoutOfSixtyFiveDwordsFailsCreation) {
  sim::Device device(gpu());
  game::GameRootSignature signature;
  std::vector<api::pipeline_layout_param> params(signature.params.begin(), signature.params.end());
  api::pipeline_layout_param constants{};
  constants.type = api::pipeline_layout_param_type::push_constants;
  constants.push_constants = {0, 0, 1, 61, api::shader_stage::all};
  params.push_back(constants);
  // Starts non-zero, so that the zero checked below proves the failed call cleared it.
  api::pipeline_layout layout{1};
  EXPECT_FALSE(sim::hooked::CreateRootSignature(device, params, &layout));
  EXPECT_EQ(layout.handle, 0u);
  EXPECT_EQ(Find(addon_event::init_pipeline_layout), nullptr) << "init for a failed creation";
  const std::vector<std::string> lines = DeviceLogLines();
  // Fatal, because the next check reads the first line; it also makes sure the failure is logged
  // just once.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "device::create_pipeline_layout: the root signature costs 65 dwords, at most 64 fit");
}

// Creating the pipeline succeeds despite the missing bindings. The mismatch is reported for the
// dispatch, and executing the list then fails.
TEST_F(DeviceEvents, AProgramWhoseBindingsTheLayoutLacksFailsItsDispatchWithALogLine) {
  sim::Device device(gpu());
  LutPass pass(device);
  // The game's constant-buffer and UAV tables only, without the shader resources and samplers
  // that LutBlend1Program reads.
  const std::vector<api::pipeline_layout_param> two(pass.signature.params.begin() + 1,
                                                    pass.signature.params.begin() + 3);
  ASSERT_TRUE(pass.CreateLayout(two));
  ASSERT_TRUE(pass.CreatePipeline("LutBlend1Program"));
  sim::CommandList list(device);
  sim::hooked::BindPipeline(list, api::pipeline_stage::compute_shader, pass.pipeline);
  // The shortened layout numbers its parameters from zero, so the game's parameters 1 and 2 are 0
  // and 1 here. That is why this test allocates and binds its own two tables instead of using
  // CreateResources and Record.
  api::descriptor_table tables[2] = {};
  ASSERT_TRUE(device.allocate_descriptor_tables(1, pass.layout, 0, &tables[0]));
  ASSERT_TRUE(device.allocate_descriptor_tables(1, pass.layout, 1, &tables[1]));
  sim::hooked::BindDescriptorTables(list, api::shader_stage::all_compute, pass.layout, 0, tables);
  sim::hooked::Dispatch(list, 4, 4, 32);
  EXPECT_FALSE(list.Execute());
  const std::vector<std::string> lines = DeviceLogLines();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 finds the text only at the very start, which makes this a prefix check.
  // The rest of the line holds a pipeline handle, whose value the test does not fix.
  EXPECT_EQ(lines[0].rfind("command_list::dispatch: skipped, the program reads s2 (space 0), "
                           "which the layout does not provide (pipeline 0x",
                           0),
            0u)
      << lines[0];
  // These two tables belong to the test, not to the pass, so everything is released here one by
  // one, tables first and the layout last.
  device.free_descriptor_tables(2, tables);
  device.destroy_pipeline(pass.pipeline);
  device.destroy_pipeline_layout(pass.layout);
}

}  // namespace
}  // namespace luxara::tests
