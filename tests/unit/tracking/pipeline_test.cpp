// The pipeline tracker against a fake device: hashes and kinds, the create-to-init hand-off,
// destruction and reuse of handles, subscribers and the event registrations they imply.
#include "utils/pipeline.h"

#include <zlib.h>

#include <optional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/unit/tracking/fakes.h"
#include "tests/unit/tracking/tracking_host.h"
#include "utils/pipeline_names.h"
#include "utils/use_reason.h"

namespace luxara::utils::pipeline {
namespace {

using reshade::api::addon_event;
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

// Expected hashes come straight from zlib, so they do not rest on the tracker's own hashing.
uint32_t Crc(const std::vector<uint8_t>& code) {
  return static_cast<uint32_t>(crc32(0, code.data(), static_cast<uInt>(code.size())));
}

// What the subscribers of one test saw.
struct Seen {
  std::vector<uint64_t> destroyed;
  std::vector<uint64_t> initialised;
  // Counts notifications. The tests expect one for each record destroyed or replaced while live,
  // and none for a plain creation.
  int changed = 0;
  std::vector<PipelineKind> bound_kinds;
  // The code a create subscriber swaps in, and whether it swaps at all.
  const std::vector<uint8_t>* swap_in = nullptr;
};
// Subscribers are plain function pointers and cannot carry a pointer to the test, so what they see
// goes into this global, which SetUp resets.
Seen seen;

// Keeps the handle by value, since the record itself may be gone by the time the test checks it.
void RecordDestroy(const PipelineDetails& details) {
  seen.destroyed.push_back(details.pipeline.handle);
}
void RecordInit(PipelineDetails& details, uint32_t, const pipeline_subobject*) {
  seen.initialised.push_back(details.pipeline.handle);
}
void RecordChanged() {
  ++seen.changed;
}
void RecordBind(reshade::api::command_list*, reshade::api::pipeline_stage, reshade::api::pipeline,
                PipelineKind kind, const BoundRecord*) {
  seen.bound_kinds.push_back(kind);
}
// Gives the record its own copy of the subobjects. With retain_destroyed set, this is what lets
// the record stay in the store after its pipeline is destroyed.
void KeepSubobjects(PipelineDetails& details, uint32_t count,
                    const pipeline_subobject* subobjects) {
  details.shader_details.subobjects = SubobjectCopy(count, subobjects);
}
bool SwapFirstShader(reshade::api::device*, reshade::api::pipeline_layout, uint32_t count,
                     const pipeline_subobject* subobjects) {
  // With no code to swap in, the subscriber reports that it changed nothing, so a test can leave
  // it subscribed and turn the swap off.
  if (seen.swap_in == nullptr || count == 0) {
    return false;
  }
  // The edit goes through the subobject's pointer into the caller's shader_desc. The later init
  // call therefore sees the swapped code as well, and only the create step saw the original.
  auto* desc = static_cast<reshade::api::shader_desc*>(subobjects[0].data);
  desc->code = seen.swap_in->data();
  desc->code_size = seen.swap_in->size();
  return true;
}

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seen = {};
    // Hashing is requested before the attach; the tests that compare shader hashes depend on this
    // request.
    RequestHashShaders();
    Use(utils::kAttach);
    ASSERT_NE(Store(), nullptr);
    // Both options start off, so that a destroyed record leaves the store unless the test asks for
    // it to be kept.
    Store()->retain_destroyed = false;
    Store()->clone_subobjects = false;
    // Only these three are subscribed for every test. Create and bind subscribers are added by the
    // tests that need them, because their presence decides whether those host events are
    // registered.
    SubscribeInit(&RecordInit);
    SubscribeDestroy(&RecordDestroy);
    SubscribeChanged(&RecordChanged);
  }
  void TearDown() override {
    // The device goes first, while the module is still attached and its store exists. Tests that
    // already destroyed it make this a second call.
    OnDestroyDevice(&device_);
    // These run whether or not the test subscribed them, so removing an absent subscriber has to
    // be harmless.
    SubscribeCreate(&SwapFirstShader, false);
    SubscribeBind(&RecordBind, false);
    UnsubscribeInit(&RecordInit);
    UnsubscribeDestroy(&RecordDestroy);
    UnsubscribeChanged(&RecordChanged);
    Use(utils::kDetach);
  }

  // Creates and initialises a pipeline of the given subobjects, as the host does.
  reshade::api::pipeline Create(std::vector<pipeline_subobject> subobjects,
                                uint64_t handle = FreshHandle()) {
    const auto count = static_cast<uint32_t>(subobjects.size());
    // Both calls get the same array. The tracker matches what it noted at creation to the init
    // call by that array, so passing a copy to the second call would lose the hand-off.
    OnCreatePipeline(&device_, {0x1000}, count, subobjects.data());
    OnInitPipeline(&device_, {0x1000}, count, subobjects.data(), {handle});
    return {handle};
  }

  // A copy of the record's plain fields, or nothing when lookups do not see it.
  struct Snapshot {
    PipelineKind kind;
    std::vector<ShaderHashEntry> hashes;
    std::vector<uint32_t> replaced;
    // Grows when a handle is reused, which tells a new record from an older one under the same
    // handle.
    uint64_t serial;
  };
  // The fields are copied inside the callback, so the assertions hold no reference into the store.
  // If the callback is not run, the result stays empty.
  std::optional<Snapshot> Find(reshade::api::pipeline pipeline) {
    std::optional<Snapshot> snapshot;
    FindPipeline(pipeline, [&](const PipelineDetails& details) {
      snapshot =
          Snapshot{details.kind,
                   {details.shader_hashes.begin(), details.shader_hashes.end()},
                   {details.replaced_at_creation.begin(), details.replaced_at_creation.end()},
                   details.serial};
    });
    return snapshot;
  }

  FakeDevice device_;
  std::vector<uint8_t> code_a_ = Program(1);
  std::vector<uint8_t> code_b_ = Program(2);
};

// The stage is compared as the host's bit value: 0x8 for vertex, 0x80 for pixel and 0x800 for
// compute.
MATCHER_P3(HashEntry, index, hash, stage, "") {
  return arg.subobject_index == index && arg.hash == hash && arg.stage == stage;
}

struct KindCase {
  const char* name;
  std::vector<pipeline_subobject_type> types;
  PipelineKind kind;
};

TEST_F(PipelineTest, KindFollowsTheFirstClassifiedSubobjectUnlessClassesMix) {
  // Blend and dynamic states do not disturb the class of the shaders beside them, whereas a vertex
  // and a compute shader together leave the kind unknown.
  const KindCase cases[] = {
      {"compute", {pipeline_subobject_type::compute_shader}, PipelineKind::kCompute},
      {"graphics",
       {pipeline_subobject_type::vertex_shader, pipeline_subobject_type::pixel_shader,
        pipeline_subobject_type::blend_state},
       PipelineKind::kGraphics},
      {"dynamic states are ignored",
       {pipeline_subobject_type::dynamic_pipeline_states, pipeline_subobject_type::compute_shader},
       PipelineKind::kCompute},
      {"mixed graphics and compute",
       {pipeline_subobject_type::vertex_shader, pipeline_subobject_type::compute_shader},
       PipelineKind::kUnknown},
      {"ray tracing",
       {pipeline_subobject_type::raygen_shader, pipeline_subobject_type::libraries},
       PipelineKind::kRayTracing},
      {"nothing classified", {pipeline_subobject_type::unknown}, PipelineKind::kUnknown},
  };
  for (const KindCase& c : cases) {
    std::vector<pipeline_subobject> subobjects;
    for (auto type : c.types) {
      // There is no data behind these entries, so the kind has to be worked out from the types
      // alone.
      subobjects.push_back({type, 0, nullptr});
    }
    EXPECT_EQ(KindOf(static_cast<uint32_t>(subobjects.size()), subobjects.data()), c.kind)
        << c.name;
  }
}

TEST_F(PipelineTest, RecordsTheCrcOfEveryShaderWithCodeInSubobjectOrder) {
  ShaderSubobject vertex(pipeline_subobject_type::vertex_shader, code_a_);
  ShaderSubobject pixel(pipeline_subobject_type::pixel_shader, code_b_);
  // A shader subobject with no bytes: it must add no hash, yet it still takes up an index.
  ShaderSubobject empty(pipeline_subobject_type::geometry_shader, {});
  const auto pipeline = Create({vertex.subobject,
                                {pipeline_subobject_type::blend_state, 0, nullptr},
                                empty.subobject,
                                pixel.subobject});
  const auto record = Find(pipeline);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->kind, PipelineKind::kGraphics);
  // The pixel shader keeps index 3, its place in the whole array, although only two hashes are
  // recorded. Index 1 is the blend state and index 2 the shader without code.
  EXPECT_THAT(record->hashes,
              ElementsAre(HashEntry(0u, Crc(code_a_), 0x8u), HashEntry(3u, Crc(code_b_), 0x80u)));
  EXPECT_THAT(record->replaced, IsEmpty());
  EXPECT_THAT(seen.initialised, ElementsAre(pipeline.handle));
}

// The subscriber overwrites the code between the create handler's first look and the init call.
// The record must carry the hash of code_a_, which the game supplied, and list index 0 as
// replaced, although init is given code_b_.
TEST_F(PipelineTest, CodeSwappedAtCreationIsRecordedUnderTheGamesHash) {
  SubscribeCreate(&SwapFirstShader, true);
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, code_a_);
  seen.swap_in = &code_b_;
  const auto pipeline = Create({compute.subobject});
  const auto record = Find(pipeline);
  ASSERT_TRUE(record);
  EXPECT_THAT(record->hashes, ElementsAre(HashEntry(0u, Crc(code_a_), 0x800u)));
  EXPECT_THAT(record->replaced, ElementsAre(0u));
}

TEST_F(PipelineTest, SwapToIdenticalBytesRecordsNoReplacement) {
  SubscribeCreate(&SwapFirstShader, true);
  // A separate buffer with equal contents: the code pointer changes and the subscriber reports a
  // swap, so only a comparison of the contents shows that nothing was replaced.
  const std::vector<uint8_t> same_bytes = code_a_;
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, code_a_);
  seen.swap_in = &same_bytes;
  const auto record = Find(Create({compute.subobject}));
  ASSERT_TRUE(record);
  EXPECT_THAT(record->hashes, ElementsAre(HashEntry(0u, Crc(code_a_), 0x800u)));
  EXPECT_THAT(record->replaced, IsEmpty());
}

TEST_F(PipelineTest, HandOffOfAFailedCreationIsDiscarded) {
  SubscribeCreate(&SwapFirstShader, true);
  ShaderSubobject failed(pipeline_subobject_type::compute_shader, code_a_);
  seen.swap_in = &code_b_;
  // The host never initialises this one: its creation failed.
  OnCreatePipeline(&device_, {0x1000}, 1, &failed.subobject);

  // The next creation swaps nothing; the stale hand-off must not mark it replaced.
  seen.swap_in = nullptr;
  // This is the hardest case for a stale hand-off: the new code is exactly what the failed
  // creation swapped in, at the same index. Applying the old entry would record code_a_'s hash and
  // mark index 0 as replaced.
  ShaderSubobject next(pipeline_subobject_type::compute_shader, code_b_);
  const auto record = Find(Create({next.subobject}));
  ASSERT_TRUE(record);
  EXPECT_THAT(record->hashes, ElementsAre(HashEntry(0u, Crc(code_b_), 0x800u)));
  EXPECT_THAT(record->replaced, IsEmpty());
}

TEST_F(PipelineTest, HandOffForAnotherArrayIsIgnoredByInit) {
  SubscribeCreate(&SwapFirstShader, true);
  ShaderSubobject created(pipeline_subobject_type::compute_shader, code_a_);
  seen.swap_in = &code_b_;
  OnCreatePipeline(&device_, {0x1000}, 1, &created.subobject);
  // An init for some other array with the swapped code at the same index.
  ShaderSubobject other(pipeline_subobject_type::compute_shader, code_b_);
  const reshade::api::pipeline pipeline{FreshHandle()};
  // No create call precedes this init, so the hand-off for the first array is still pending. Index
  // and code both match it, and only the array differs.
  OnInitPipeline(&device_, {0x1000}, 1, &other.subobject, pipeline);
  const auto record = Find(pipeline);
  ASSERT_TRUE(record);
  // Without a hand-off of its own, the pipeline is hashed from the code that init receives.
  EXPECT_THAT(record->hashes, ElementsAre(HashEntry(0u, Crc(code_b_), 0x800u)));
  EXPECT_THAT(record->replaced, IsEmpty());
}

TEST_F(PipelineTest, BindWithAllStagesUsesTheStoredKind) {
  SubscribeBind(&RecordBind, true);
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, code_a_);
  const auto pipeline = Create({compute.subobject});
  FakeCommandList cmd(&device_);
  // The full mask says nothing about the kind, so it is looked up in the record. The second bind
  // names the pixel stage and is reported as graphics although the pipeline is compute, because a
  // specific mask wins. The third has the full mask and an untracked handle, which leaves unknown.
  OnBindPipeline(&cmd, reshade::api::pipeline_stage::all, pipeline);
  OnBindPipeline(&cmd, reshade::api::pipeline_stage::pixel_shader, pipeline);
  OnBindPipeline(&cmd, reshade::api::pipeline_stage::all, {FreshHandle()});
  EXPECT_THAT(seen.bound_kinds,
              ElementsAre(PipelineKind::kCompute, PipelineKind::kGraphics, PipelineKind::kUnknown));
  // The tracker only observes the bind and issues none of its own on the command list.
  EXPECT_THAT(cmd.bound, IsEmpty());
}

TEST_F(PipelineTest, KindOfStageMasks) {
  // 0x200800 holds both the 0x200000 and the compute bit 0x800, and ray tracing takes precedence.
  // The full mask and the unclassified bit 0x1 both give unknown.
  const std::pair<uint32_t, PipelineKind> cases[] = {
      {0x7FFFFFFF, PipelineKind::kUnknown}, {0x200800, PipelineKind::kRayTracing},
      {0x800, PipelineKind::kCompute},      {0x80, PipelineKind::kGraphics},
      {0x100000, PipelineKind::kGraphics},  {0x1, PipelineKind::kUnknown},
  };
  for (const auto& [mask, kind] : cases) {
    EXPECT_EQ(KindOfStages(static_cast<reshade::api::pipeline_stage>(mask)), kind) << mask;
  }
}

TEST_F(PipelineTest, DestroyCallsSubscribersOnceAndForgetsTheRecord) {
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, code_a_);
  const auto pipeline = Create({compute.subobject});
  OnDestroyPipeline(&device_, pipeline);
  // The second destroy finds no live record, so it must neither notify anyone nor count as a
  // change.
  OnDestroyPipeline(&device_, pipeline);
  EXPECT_THAT(seen.destroyed, ElementsAre(pipeline.handle));
  EXPECT_EQ(seen.changed, 1);
  EXPECT_FALSE(Find(pipeline));
  EXPECT_FALSE(Store()->pipelines.Contains(pipeline.handle));
}

TEST_F(PipelineTest, RetainedDestroyedRecordIsInvisibleAndReplacedOnReuse) {
  Store()->retain_destroyed = true;
  // Only a record that holds a subobject copy is retained.
  SubscribeInit(&KeepSubobjects);
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, code_a_);
  const auto pipeline = Create({compute.subobject});
  OnDestroyPipeline(&device_, pipeline);
  // The record is still in the table, but FindPipeline hides it; checking both separates retained
  // from removed.
  EXPECT_TRUE(Store()->pipelines.Contains(pipeline.handle));
  EXPECT_FALSE(Find(pipeline));

  // Destroying a retained record again must not repeat the notification.
  OnDestroyPipeline(&device_, pipeline);
  EXPECT_THAT(seen.destroyed, ElementsAre(pipeline.handle));

  // The host reuses the handle: the stale record goes without another destroy call.
  ShaderSubobject reused(pipeline_subobject_type::compute_shader, code_b_);
  Create({reused.subobject}, pipeline.handle);
  const auto record = Find(pipeline);
  ASSERT_TRUE(record);
  EXPECT_THAT(record->hashes, ElementsAre(HashEntry(0u, Crc(code_b_), 0x800u)));
  EXPECT_THAT(seen.destroyed, ElementsAre(pipeline.handle));
  // The count stays at the 1 from the destroy call: replacing a record that was already destroyed
  // is not another change.
  EXPECT_EQ(seen.changed, 1);
  // TearDown does not know this subscriber, so the test removes it itself.
  UnsubscribeInit(&KeepSubobjects);
}

TEST_F(PipelineTest, ReuseOfALiveHandleReplacesTheRecord) {
  ShaderSubobject first(pipeline_subobject_type::compute_shader, code_a_);
  const auto pipeline = Create({first.subobject});
  // Read before the handle is reused, since the lookup afterwards finds only the new record.
  const uint64_t first_serial = Find(pipeline)->serial;
  ShaderSubobject second(pipeline_subobject_type::vertex_shader, code_b_);
  Create({second.subobject}, pipeline.handle);
  const auto record = Find(pipeline);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->kind, PipelineKind::kGraphics);
  EXPECT_THAT(record->hashes, ElementsAre(HashEntry(0u, Crc(code_b_), 0x8u)));
  EXPECT_GT(record->serial, first_serial);
  // Here the old record was still live, so replacing it counts as its destruction: subscribers are
  // told once and the change count rises. A retained record is replaced without either.
  EXPECT_THAT(seen.destroyed, ElementsAre(pipeline.handle));
  EXPECT_EQ(seen.changed, 1);
}

TEST_F(PipelineTest, DestroyingTheDeviceDropsItsPipelinesSilently) {
  FakeDevice other;
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, code_a_);
  const auto mine = Create({compute.subobject});
  const reshade::api::pipeline theirs{FreshHandle()};
  // Initialised without a create call, which is enough to give the second device a record of its
  // own.
  OnInitPipeline(&other, {0}, 1, &compute.subobject, theirs);
  OnDestroyDevice(&device_);
  EXPECT_FALSE(Find(mine));
  // Both devices' records sit in one store, so the clean-up has to go by device and leave the
  // other's pipeline in place.
  EXPECT_TRUE(Find(theirs));
  // Losing a device drops its records without destroy or change notifications, unlike destroying a
  // single pipeline.
  EXPECT_THAT(seen.destroyed, IsEmpty());
  EXPECT_EQ(seen.changed, 0);
  // TearDown covers only device_, so the records of this local device are dropped here, before it
  // goes out of scope.
  OnDestroyDevice(&other);
}

TEST_F(PipelineTest, StageEntriesPointAtTheLastShaderOfEachStage) {
  ShaderSubobject vertex(pipeline_subobject_type::vertex_shader, code_a_);
  ShaderSubobject pixel(pipeline_subobject_type::pixel_shader, code_b_);
  // The pixel shader is put first so that array order differs from stage order.
  const auto pipeline = Create({pixel.subobject, vertex.subobject});
  std::array<std::optional<uint64_t>, kStageCount> entries{};
  bool ready = false;
  FindPipeline(pipeline, [&](const PipelineDetails& details) {
    entries = details.stage_entries;
    ready = details.ready;
  });
  EXPECT_TRUE(ready);
  // Slot 0 is the vertex stage, whose shader is at position 1 of the array; slot 4 is the pixel
  // stage, at position 0. Slot 5, for compute, stays empty.
  EXPECT_EQ(entries[0], std::optional<uint64_t>(1));
  EXPECT_EQ(entries[4], std::optional<uint64_t>(0));
  EXPECT_FALSE(entries[5]);
}

TEST_F(PipelineTest, CreateAndBindEventsAreRegisteredOnlyWithSubscribers) {
  auto& host = TrackingHost::Instance();
  EXPECT_EQ(host.Registered(addon_event::init_pipeline), 1u);
  EXPECT_EQ(host.Registered(addon_event::destroy_pipeline), 1u);
  EXPECT_EQ(host.Registered(addon_event::create_pipeline), 0u);
  EXPECT_EQ(host.Registered(addon_event::bind_pipeline), 0u);
  SubscribeCreate(&SwapFirstShader, true);
  SubscribeBind(&RecordBind, true);
  // Subscribing the same function twice keeps one entry in the list, as the size check shows, so
  // the single removal below is enough to unregister the bind event.
  SubscribeBind(&RecordBind, true);
  EXPECT_EQ(host.Registered(addon_event::create_pipeline), 1u);
  EXPECT_EQ(host.Registered(addon_event::bind_pipeline), 1u);
  EXPECT_EQ(Store()->on_bind_pipeline.Size(), 1u);
  SubscribeBind(&RecordBind, false);
  EXPECT_EQ(host.Registered(addon_event::bind_pipeline), 0u);
}

// Attaches are counted: after two of them, the first detach leaves the events registered, and the
// second unregisters them and releases the store. The fixture is not used, since its own attach
// would keep the count above zero.
TEST(PipelineUse, DetachUnregistersEveryEvent) {
  auto& host = TrackingHost::Instance();
  Use(utils::kAttach);
  Use(utils::kAttach);
  Use(utils::kDetach);
  EXPECT_EQ(host.Registered(addon_event::init_pipeline), 1u);
  Use(utils::kDetach);
  EXPECT_EQ(host.Registered(addon_event::init_pipeline), 0u);
  EXPECT_EQ(host.Registered(addon_event::destroy_device), 0u);
  EXPECT_EQ(Store(), nullptr);
}

TEST(PipelineNames, NameHostValuesAndUnknownOthers) {
  EXPECT_STREQ(DescriptorTypeName(reshade::api::descriptor_type::acceleration_structure),
               "acceleration_structure");
  // Values the host does not name are cast in on purpose, to show that the lookups return a
  // printable name and not null.
  EXPECT_STREQ(DescriptorTypeName(static_cast<reshade::api::descriptor_type>(8)), "unknown");
  EXPECT_STREQ(PipelineStageName(reshade::api::pipeline_stage::all_shader_stages),
               "all_shader_stages");
  EXPECT_STREQ(PipelineStageName(static_cast<reshade::api::pipeline_stage>(0x1)), "unknown");
  EXPECT_STREQ(SubobjectTypeName(pipeline_subobject_type::flags), "flags");
  // The host's own unknown type yields the same text as an unnamed value such as 34, so the name
  // cannot tell the two apart.
  EXPECT_STREQ(SubobjectTypeName(pipeline_subobject_type::unknown), "unknown");
  EXPECT_STREQ(SubobjectTypeName(static_cast<pipeline_subobject_type>(34)), "unknown");
}

}  // namespace
}  // namespace luxara::utils::pipeline
