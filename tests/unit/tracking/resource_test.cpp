// The resource utility through the events it registers: its gate, resource and back-buffer
// records with their subscribers and messages, views completed from their resource, tags,
// upload summaries, and records changed from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/tracking/fakes.h"
#include "tests/unit/tracking/tracking_host.h"
#include "utils/log_text.h"
#include "utils/resource.h"
#include "utils/swapchain.h"
#include "utils/use_reason.h"

namespace luxara::utils::resource {
namespace {

namespace api = reshade::api;
using api::addon_event;
using api::resource_view_type;
using testing::Fire;
using testing::FreshHandle;
using testing::TrackingHost;

// Differs from both the unknown format and the one the view cases use as their own, so a format
// filled in from the resource can be told from one that was kept.
constexpr auto kFormat = static_cast<api::format>(28);

// A device that describes any resource it is asked about as a 2D texture as wide as its handle's
// low bits, so that a test can tell a description taken from the device.
class DescribingDevice final : public sim::UnsimulatedDevice {
 public:
  // The API matters to view completion, which leaves Direct3D 9 and OpenGL views as they are; the
  // default is one whose open views get completed.
  explicit DescribingDevice(api::device_api device_api = api::device_api::d3d12)
      : api_(device_api) {}
  api::device_api get_api() const override { return api_; }
  api::resource_desc* get_resource_desc(api::resource_desc* result,
                                        api::resource resource) const override {
    *result = {};
    result->type = api::resource_type::texture_2d;
    // A handle ending in 0x1234 gives a width of 4660. One layer, one level and one sample make an
    // open view of such a resource a plain 2D view.
    result->texture = {static_cast<uint32_t>(resource.handle & 0xFFFF), 1, 1, 1, kFormat, 1};
    return result;
  }

 private:
  api::device_api api_;
};

// A swap chain with three back buffers of fresh handles.
class FakeChain final : public sim::SimObject<api::swapchain> {
 public:
  // Keeps a bare pointer, so the device has to outlive the chain.
  explicit FakeChain(api::device* device) : device_(device) {
    for (api::resource& buffer : buffers) {
      buffer = {FreshHandle()};
    }
  }
  api::device* get_device() override { return device_; }
  void* get_hwnd() const override { return nullptr; }
  // The index is not checked; it must stay below the count of 3 reported below, which has to match
  // the length of the array.
  api::resource* get_back_buffer(api::resource* result, uint32_t index) override {
    *result = buffers[index];
    return result;
  }
  uint32_t get_back_buffer_count() const override { return 3; }
  uint32_t get_current_back_buffer_index() const override { return 0; }
  bool check_color_space_support(api::color_space) const override { return true; }
  api::color_space get_color_space() const override { return api::color_space::unknown; }

  // Public so that tests can look up the records by handle. The handles stay the same for the
  // chain's life, so a second init event reuses them.
  api::resource buffers[3];

 private:
  api::device* device_;
};

// The layers argument fills the field shared by depth and layer count, so for a 3D texture it is
// the depth. The height is fixed at 16.
api::resource_desc Texture(api::resource_type type, uint32_t width, uint16_t layers = 1,
                           uint16_t levels = 1, uint16_t samples = 1) {
  api::resource_desc desc{};
  desc.type = type;
  desc.texture = {width, 16, layers, levels, kFormat, samples};
  return desc;
}

api::resource_desc Texture2D(uint32_t width) {
  return Texture(api::resource_type::texture_2d, width);
}

api::resource_desc Buffer(uint64_t size) {
  api::resource_desc desc{};
  desc.type = api::resource_type::buffer;
  desc.buffer = {size, 0};
  return desc;
}

// The zero defaults stand for a range left open; with an unknown type and format as well, nothing
// about the view is given and completion has to supply it all.
api::resource_view_desc TextureView(resource_view_type type, api::format format,
                                    uint32_t first_level = 0, uint32_t levels = 0,
                                    uint32_t first_layer = 0, uint32_t layers = 0) {
  api::resource_view_desc desc{};
  desc.type = type;
  desc.format = format;
  desc.texture = {first_level, levels, first_layer, layers};
  return desc;
}

api::resource_view_desc BufferView(api::format format, uint64_t offset, uint64_t size) {
  api::resource_view_desc desc{};
  desc.type = resource_view_type::buffer;
  desc.format = format;
  desc.buffer = {offset, size};
  return desc;
}

// Prints the texture range even for a buffer view, whose offset and size share the same storage:
// offset 16 and size 32 show as 16,0,32,0 on a little-endian machine.
std::string Describe(const api::resource_view_desc& desc) {
  return "type " + std::to_string(static_cast<uint32_t>(desc.type)) + " format " +
         std::to_string(static_cast<uint32_t>(desc.format)) + " range " +
         std::to_string(desc.texture.first_level) + "," + std::to_string(desc.texture.level_count) +
         "," + std::to_string(desc.texture.first_layer) + "," +
         std::to_string(desc.texture.layer_count);
}

// Comparing bytes covers the range whether it was written as a texture's or a buffer's. It relies
// on the helpers above starting from a zeroed description, so no stray bytes differ.
bool SameView(const api::resource_view_desc& a, const api::resource_view_desc& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// What the subscribers saw, one entry per call.
struct Seen {
  // Values are copied during the call because the record behind the reference can change later;
  // the destroyed flag thus shows its state at the moment the subscriber ran.
  struct Record {
    uint64_t handle;
    uint32_t width;
    bool destroyed;
  };
  std::vector<Record> init;
  std::vector<Record> destroy;
  std::vector<uint64_t> init_view;
  std::vector<uint64_t> destroy_view;
  int changes = 0;
};
// Global because the subscribers are plain functions with nowhere to carry state. It has no lock,
// so it suits only tests that fire events from one thread; the thread test at the end runs without
// these subscribers.
Seen seen;

void SeeInit(ResourceInfo& info) {
  seen.init.push_back({info.resource.handle, info.desc.texture.width, info.destroyed});
}
void SeeDestroy(ResourceInfo& info) {
  seen.destroy.push_back({info.resource.handle, info.desc.texture.width, info.destroyed});
}
void SeeInitView(ResourceViewInfo& info) {
  seen.init_view.push_back(info.view.handle);
}
void SeeDestroyView(ResourceViewInfo& info) {
  seen.destroy_view.push_back(info.view.handle);
}
void SeeChange() {
  ++seen.changes;
}

// One function for both directions keeps the pairs matched: a subscriber added here is also
// removed by the fixture's teardown.
void SubscribeAll(bool enabled) {
  SubscribeInitResource(&SeeInit, enabled);
  SubscribeDestroyResource(&SeeDestroy, enabled);
  SubscribeInitResourceView(&SeeInitView, enabled);
  SubscribeDestroyResourceView(&SeeDestroyView, enabled);
  SubscribeChanged(&SeeChange, enabled);
}

// Log lines at warning or error level.
std::vector<std::string> Problems() {
  std::vector<std::string> found;
  for (const auto& line : TrackingHost::Instance().Lines()) {
    // Lower numbers are more severe: 1 is an error, 2 a warning, and the message about attaching
    // comes at 3, so it is not counted as a problem.
    if (line.level <= 2) {
      found.push_back(line.text);
    }
  }
  return found;
}

// Copies of a record's fields, so that expectations can run after the lookup has returned. When
// there is no record the defaults stay; the tag is then 0, whereas a record without a tag has -1.
struct Snapshot {
  bool found = false;
  bool destroyed = false;
  uint32_t width = 0;
  size_t views = 0;
  float tag = 0;
  UploadSummary upload{};
};

Snapshot Look(api::resource resource) {
  Snapshot snapshot;
  // The lambda runs only if a record exists, and a destroyed resource still has one, so found and
  // destroyed have to be checked separately.
  snapshot.found = FindResource(resource, [&](const ResourceInfo& info) {
    snapshot.destroyed = info.destroyed;
    snapshot.width = info.desc.texture.width;
    snapshot.views = info.views.size();
    snapshot.tag = info.tag;
    snapshot.upload = info.upload;
  });
  return snapshot;
}

class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Attaching comes first because it registers the event handlers through which the helpers
    // below reach the utility.
    Use(utils::kAttach);
    SubscribeAll(true);
    seen = {};
    // Cleared last, so that neither the attach message nor lines from earlier tests can satisfy or
    // spoil a log check.
    TrackingHost::Instance().ClearLog();
  }
  void TearDown() override {
    SubscribeAll(false);
    // The wish to track uploads outlives a detach, so without this a test that turned it on would
    // change the tests after it.
    SetTrackUploads(false);
    Use(utils::kDetach);
  }

  // Gives the new resource a handle of its own; a null device means the fixture's. Tests that need
  // to reuse a handle call CreateAt.
  api::resource Create(const api::resource_desc& desc, api::device* on = nullptr,
                       const api::subresource_data* initial_data = nullptr) {
    const api::resource resource{FreshHandle()};
    CreateAt(resource, desc, on, initial_data);
    return resource;
  }
  void CreateAt(api::resource resource, const api::resource_desc& desc, api::device* on = nullptr,
                const api::subresource_data* initial_data = nullptr) {
    Fire<addon_event::init_resource>(on != nullptr ? on : &device, desc, initial_data,
                                     api::resource_usage::shader_resource, resource);
  }
  void Destroy(api::resource resource, api::device* on = nullptr) {
    Fire<addon_event::destroy_resource>(on != nullptr ? on : &device, resource);
  }
  // A zero view handle asks for a fresh one. Passing an existing handle plays a driver that reuses
  // it without reporting a destroy.
  api::resource_view CreateView(api::resource resource, const api::resource_view_desc& desc,
                                api::resource_view view = {0}) {
    if (view.handle == 0) {
      view = {FreshHandle()};
    }
    Fire<addon_event::init_resource_view>(static_cast<api::device*>(&device), resource,
                                          api::resource_usage::shader_resource, desc, view);
    return view;
  }
  void DestroyView(api::resource_view view) {
    Fire<addon_event::destroy_resource_view>(static_cast<api::device*>(&device), view);
  }

  DescribingDevice device;
  // Describes resources just as the first device does; only its address differs, which is what the
  // checks for a foreign device need.
  DescribingDevice other_device;
};

// ---- The gate ---------------------------------------------------------------------------------

TEST(ResourceGateTest, EventsAreRegisteredOnlyWhileAttachedAndUploadsOnlyWhenWanted) {
  const addon_event kTracked[] = {
      addon_event::init_swapchain,     addon_event::destroy_swapchain,
      addon_event::init_resource,      addon_event::destroy_resource,
      addon_event::init_resource_view, addon_event::destroy_resource_view,
  };
  // Returns the tracked events' counts in table order with the upload event's count last, which is
  // why the expectation for uploads raises only the last element.
  auto counts = [&] {
    std::vector<size_t> registered;
    for (addon_event event : kTracked) {
      registered.push_back(TrackingHost::Instance().Registered(event));
    }
    registered.push_back(TrackingHost::Instance().Registered(addon_event::update_texture_region));
    return registered;
  };
  // Expectations are built relative to this baseline, so handlers registered by others in the same
  // process do not matter.
  const std::vector<size_t> before = counts();
  std::vector<size_t> attached = before;
  for (size_t i = 0; i < std::size(kTracked); ++i) {
    ++attached[i];
  }
  std::vector<size_t> uploading = attached;
  ++uploading.back();

  // Emptied first, so that the message checked below can only come from this attach.
  TrackingHost::Instance().ClearLog();
  Use(utils::kAttach);
  EXPECT_TRUE(TrackingHost::Instance().Logged(3, "ResourceUtil attached."));
  EXPECT_EQ(counts(), attached);
  Use(utils::kAttach);  // a second attach registers nothing more
  EXPECT_EQ(counts(), attached);

  SetTrackUploads(true);
  EXPECT_EQ(counts(), uploading);
  // The wish is held as a count in the store. The store exists only while attached, so it may be
  // read here but not after the last detach, when Store() is null.
  EXPECT_EQ(Store()->track_uploads.load(), 1);
  SetTrackUploads(false);
  EXPECT_EQ(counts(), attached);
  EXPECT_EQ(Store()->track_uploads.load(), 0);

  // Attaches are counted. Two were made, so the first detach leaves every handler registered and
  // the second removes them and the store.
  Use(utils::kDetach);
  EXPECT_EQ(counts(), attached);
  Use(utils::kDetach);
  EXPECT_EQ(counts(), before);
  EXPECT_EQ(Store(), nullptr);
  Use(utils::kDetach);  // a detach without an attach changes nothing
  EXPECT_EQ(counts(), before);

  // The wish survives a detach and counts again on the next attach.
  SetTrackUploads(true);
  // With nothing attached the wish alone registers no handler, not even the one for uploads.
  EXPECT_EQ(counts(), before);
  Use(utils::kAttach);
  EXPECT_EQ(counts(), uploading);
  // Withdrawn before the detach, so that the surviving wish does not leak into later tests.
  SetTrackUploads(false);
  Use(utils::kDetach);
  EXPECT_EQ(counts(), before);
}

TEST(ResourceGateTest, TheSwapChainUtilityHoldsTheResourceUtilityWhileItIsAttached) {
  // One event stands for the resource utility's whole set, since the test above shows that they
  // are registered and removed together.
  auto tracked = [] { return TrackingHost::Instance().Registered(addon_event::init_resource); };
  const size_t before = tracked();

  swapchain::Use(utils::kAttach);
  EXPECT_EQ(tracked(), before + 1);
  EXPECT_EQ(TrackingHost::Instance().Registered(addon_event::init_effect_runtime), 1u);
  swapchain::Use(utils::kDetach);
  EXPECT_EQ(tracked(), before);
  EXPECT_EQ(TrackingHost::Instance().Registered(addon_event::init_effect_runtime), 0u);

  // Attached by another module: the swap-chain utility's detaches give back only its own.
  Use(utils::kAttach);
  // The swap-chain utility is not attached here, so this detach must not touch the hold taken on
  // the line before. The pair that follows raises the holds from one to two and back, and the
  // handlers stay until the last detach.
  swapchain::Use(utils::kDetach);
  EXPECT_EQ(tracked(), before + 1);
  swapchain::Use(utils::kAttach);
  swapchain::Use(utils::kDetach);
  EXPECT_EQ(tracked(), before + 1);
  Use(utils::kDetach);
  EXPECT_EQ(tracked(), before);
}

// ---- Resources --------------------------------------------------------------------------------

struct DestroyCase {
  const char* name;
  // What happens to the resource before the destroy under test. The never created case uses a
  // handle that no event has mentioned.
  enum class Setup { kLive, kDestroyedBefore, kClone, kBackBufferDestroyed, kNeverCreated } setup;
  bool from_other_device;
  // The one problem line expected (level 2 or 1), or null for none.
  const char* problem;
  int problem_level;
  bool destroyed_after;
  size_t destroy_calls;
  int changes;
};

TEST_F(ResourceTest, DestroyingAResourceHandlesEachCaseWithItsOneMessage) {
  using Setup = DestroyCase::Setup;
  // Columns after the name: setup, foreign device, message, its level, destroyed afterwards,
  // subscriber calls, changes. A foreign device is reported as an error, yet the record still ends
  // and subscribers hear of it. A clone is refused and stays live. Second destroys are only
  // warnings and reach nobody.
  const DestroyCase kCases[] = {
      {"live", Setup::kLive, false, nullptr, 0, true, 1, 1},
      {"twice", Setup::kDestroyedBefore, false, "Resource already destroyed: ", 2, true, 0, 0},
      {"clone", Setup::kClone, false, "Resource is a clone, cannot destroy directly: ", 1, false, 0,
       0},
      {"other device", Setup::kLive, true, "Resource destroyed on different device: ", 1, true, 1,
       1},
      {"back buffer twice", Setup::kBackBufferDestroyed, false,
       "Swap chain resource already destroyed: ", 2, true, 0, 0},
      {"unknown", Setup::kNeverCreated, false, "Resource not found for handle: ", 1, false, 0, 0},
  };
  for (const DestroyCase& test : kCases) {
    SCOPED_TRACE(test.name);
    FakeChain chain(&device);
    api::resource resource{FreshHandle()};
    switch (test.setup) {
      case Setup::kLive:
        CreateAt(resource, Texture2D(64));
        break;
      case Setup::kDestroyedBefore:
        CreateAt(resource, Texture2D(64));
        Destroy(resource);
        break;
      case Setup::kClone:
        CreateAt(resource, Texture2D(64));
        // Stops the test on failure, since an unmarked resource would be destroyed normally and
        // the case would check the wrong thing.
        ASSERT_TRUE(MarkClone(resource));
        break;
      case Setup::kBackBufferDestroyed:
        // Creating and destroying the chain leaves ended back-buffer records; one of their handles
        // then replaces the fresh one, so the destroy below meets a buffer that is already gone.
        Fire<addon_event::init_swapchain>(static_cast<api::swapchain*>(&chain), false);
        Fire<addon_event::destroy_swapchain>(static_cast<api::swapchain*>(&chain), false);
        resource = chain.buffers[1];
        break;
      case Setup::kNeverCreated:
        break;
    }
    // Drops what the setup caused, so that the counts and lines below belong to the one destroy
    // under test.
    seen = {};
    TrackingHost::Instance().ClearLog();

    Destroy(resource, test.from_other_device ? &other_device : nullptr);

    std::vector<std::string> expected;
    if (test.problem != nullptr) {
      expected.push_back(std::string("utils::resource::OnDestroyResource(") + test.problem +
                         log_text::Handle(resource.handle) + ")");
      EXPECT_TRUE(TrackingHost::Instance().Logged(test.problem_level, expected.back()));
    }
    // Compares the whole list, so an extra message fails too, and a case without a message demands
    // silence. The level is checked apart because this list holds only texts.
    EXPECT_EQ(Problems(), expected);
    const Snapshot after = Look(resource);
    // Records are kept after a destroy and merely marked; that is how a second destroy can be told
    // from one of an unknown handle.
    EXPECT_EQ(after.found, test.setup != Setup::kNeverCreated);
    EXPECT_EQ(after.destroyed, test.destroyed_after);
    EXPECT_EQ(seen.destroy.size(), test.destroy_calls);
    for (const Seen::Record& record : seen.destroy) {
      EXPECT_TRUE(record.destroyed);  // subscribers see the record already marked
    }
    EXPECT_EQ(seen.changes, test.changes);
  }
}

// Zero stands for no resource. Destroying any other unknown handle logs an error, but destroying
// zero as a resource or a view stays silent and leaves no record.
TEST_F(ResourceTest, HandleZeroIsIgnored) {
  CreateAt({0}, Texture2D(8));
  Destroy({0});
  CreateView({0}, TextureView(resource_view_type::unknown, api::format::unknown), {0});
  DestroyView({0});
  EXPECT_FALSE(Look({0}).found);
  EXPECT_TRUE(seen.init.empty());
  EXPECT_TRUE(Problems().empty());
}

TEST_F(ResourceTest, AReusedHandleReplacesTheOldRecord) {
  struct ReuseCase {
    const char* name;
    bool destroyed_before_reuse;
    size_t destroy_calls;
    int changes;
  };
  const ReuseCase kCases[] = {
      {"after a destroy", true, 0, 0},
      // The driver never reported the old resource gone: it ends now, seen by subscribers.
      {"while live", false, 1, 1},
  };
  for (const ReuseCase& test : kCases) {
    SCOPED_TRACE(test.name);
    const api::resource resource = Create(Texture2D(100));
    CreateView(resource, TextureView(resource_view_type::texture_2d, kFormat));
    // The tag and the view give the old record state of its own, so the checks below can show that
    // none of it passes to the new one.
    ASSERT_TRUE(SetResourceTag(resource, 250.0f));
    if (test.destroyed_before_reuse) {
      Destroy(resource);
    }
    // Cleared after the optional destroy, which is why the first case expects no destroy call: its
    // subscriber call came earlier and is not counted.
    seen = {};

    CreateAt(resource, Texture2D(200));

    const Snapshot after = Look(resource);
    EXPECT_FALSE(after.destroyed);
    EXPECT_EQ(after.width, 200u);
    EXPECT_EQ(after.views, 0u);
    // -1 is the value of a resource without a tag, so 250 was dropped along with the old record.
    EXPECT_EQ(after.tag, -1.0f);
    ASSERT_EQ(seen.destroy.size(), test.destroy_calls);
    if (!seen.destroy.empty()) {
      // The subscriber must still see the old width of 100, so the old record has to be ended and
      // announced before the new description of 200 takes its place.
      EXPECT_EQ(seen.destroy[0].width, 100u);
      EXPECT_TRUE(seen.destroy[0].destroyed);
    }
    ASSERT_EQ(seen.init.size(), 1u);
    EXPECT_EQ(seen.init[0].width, 200u);
    EXPECT_EQ(seen.changes, test.changes);
    EXPECT_TRUE(Problems().empty());
  }
}

TEST_F(ResourceTest, BackBuffersAreRecordedAsSwapChainResourcesAndEndedOnce) {
  FakeChain chain(&device);
  auto* as_chain = static_cast<api::swapchain*>(&chain);
  Fire<addon_event::init_swapchain>(as_chain, false);
  for (api::resource buffer : chain.buffers) {
    const bool found = FindResource(buffer, [&](const ResourceInfo& info) {
      EXPECT_TRUE(info.is_swap_chain);
      EXPECT_EQ(static_cast<uint32_t>(info.usage), kSwapChainUsage);
      EXPECT_EQ(info.device, &device);
      // The swap-chain event brings no descriptions. A width equal to the handle's low bits proves
      // that the utility asked the device for each buffer.
      EXPECT_EQ(info.desc.texture.width, buffer.handle & 0xFFFF);
      EXPECT_FALSE(info.destroyed);
    });
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(seen.init.size(), 3u);
  // New back buffers count as changes, one for each buffer, while the creation of an ordinary
  // resource does not.
  EXPECT_EQ(seen.changes, 3);

  Fire<addon_event::destroy_swapchain>(as_chain, true);
  // The repeated event finds all three buffers ended and skips them without a message: three
  // destroy calls, and 3 + 3 = 6 changes in all.
  Fire<addon_event::destroy_swapchain>(as_chain, true);
  EXPECT_EQ(seen.destroy.size(), 3u);
  EXPECT_EQ(seen.changes, 6);
  for (api::resource buffer : chain.buffers) {
    EXPECT_TRUE(Look(buffer).destroyed);
  }

  // A resize brings them back as fresh records.
  Fire<addon_event::init_swapchain>(as_chain, true);
  for (api::resource buffer : chain.buffers) {
    EXPECT_FALSE(Look(buffer).destroyed);
  }
  EXPECT_TRUE(Problems().empty());
}

// ---- Views ------------------------------------------------------------------------------------

TEST(ResourceViewCompletionTest, OpenViewsAreCompletedFromTheirResourceOnTheApisThatLeaveThemOpen) {
  using api::device_api;
  using api::resource_type;
  constexpr auto kNone = api::format::unknown;
  constexpr auto kOther = static_cast<api::format>(10);
  // Nothing is given: type, format and range are all left to completion.
  const auto open = TextureView(resource_view_type::unknown, kNone);
  struct Case {
    const char* name;
    device_api api;
    api::resource_desc resource;
    api::resource_view_desc given;
    api::resource_view_desc expected;
  };
  // Layers above one choose an array type and samples above one a multisample type; levels and
  // layers fill the range, so 6 layers and 4 levels give 0,4,0,6. A 3D texture of depth 32 still
  // has one layer. A level count of zero becomes UINT32_MAX, meaning all levels. Buffers get an
  // unlimited size and no format. If the type is given, only an open format is filled and the
  // range stays as it was.
  const Case kCases[] = {
      {"2D array", device_api::d3d12, Texture(resource_type::texture_2d, 64, 6, 4), open,
       TextureView(resource_view_type::texture_2d_array, kFormat, 0, 4, 0, 6)},
      {"2D", device_api::d3d11, Texture(resource_type::texture_2d, 64, 1, 3), open,
       TextureView(resource_view_type::texture_2d, kFormat, 0, 3, 0, 1)},
      {"multisample", device_api::d3d12, Texture(resource_type::texture_2d, 64, 1, 1, 4), open,
       TextureView(resource_view_type::texture_2d_multisample, kFormat, 0, 1, 0, 1)},
      {"multisample array", device_api::vulkan, Texture(resource_type::texture_2d, 64, 2, 1, 4),
       open, TextureView(resource_view_type::texture_2d_multisample_array, kFormat, 0, 1, 0, 2)},
      {"1D array", device_api::d3d10, Texture(resource_type::texture_1d, 64, 3, 2), open,
       TextureView(resource_view_type::texture_1d_array, kFormat, 0, 2, 0, 3)},
      {"3D", device_api::d3d12, Texture(resource_type::texture_3d, 32, 32, 1), open,
       TextureView(resource_view_type::texture_3d, kFormat, 0, 1, 0, 1)},
      {"no level count", device_api::d3d12, Texture(resource_type::texture_2d, 64, 1, 0), open,
       TextureView(resource_view_type::texture_2d, kFormat, 0, UINT32_MAX, 0, 1)},
      {"buffer", device_api::d3d12, Buffer(4096), open, BufferView(kNone, 0, UINT64_MAX)},
      {"own format kept", device_api::d3d12, Texture(resource_type::texture_2d, 64, 1, 1),
       TextureView(resource_view_type::unknown, kOther),
       TextureView(resource_view_type::texture_2d, kOther, 0, 1, 0, 1)},
      {"type given, format open", device_api::d3d12, Texture(resource_type::texture_2d, 64, 4, 5),
       TextureView(resource_view_type::texture_2d_array, kNone, 1, 2, 1, 2),
       TextureView(resource_view_type::texture_2d_array, kFormat, 1, 2, 1, 2)},
      {"buffer view takes no format", device_api::d3d12, Buffer(4096), BufferView(kNone, 16, 32),
       BufferView(kNone, 16, 32)},
      {"acceleration structure", device_api::vulkan, Buffer(4096),
       TextureView(resource_view_type::acceleration_structure, kNone),
       TextureView(resource_view_type::acceleration_structure, kNone)},
      {"complete", device_api::d3d12, Texture(resource_type::texture_2d, 64, 1, 1),
       TextureView(resource_view_type::texture_2d, kOther, 0, 1, 0, 1),
       TextureView(resource_view_type::texture_2d, kOther, 0, 1, 0, 1)},
      {"unknown resource", device_api::d3d12, api::resource_desc{}, open, open},
      {"D3D9 left alone", device_api::d3d9, Texture(resource_type::texture_2d, 64, 6, 4), open,
       open},
      {"OpenGL left alone", device_api::opengl, Texture(resource_type::texture_2d, 64, 6, 4), open,
       open},
  };
  for (const Case& test : kCases) {
    // Works on its arguments alone, so this test needs neither a fixture nor an attached utility.
    const api::resource_view_desc completed = CompleteViewDesc(test.api, test.resource, test.given);
    EXPECT_TRUE(SameView(completed, test.expected))
        << test.name << ": " << Describe(completed) << " instead of " << Describe(test.expected);
  }
}

TEST_F(ResourceTest, AViewIsRecordedCompletedAndKeptInItsResourcesViewSet) {
  // Six layers and four levels, so that the completed view has to be an array with range 0,4,0,6
  // and cannot match by chance.
  const api::resource array = Create(Texture(api::resource_type::texture_2d, 64, 6, 4));
  const api::resource_view view =
      CreateView(array, TextureView(resource_view_type::unknown, api::format::unknown));
  const bool found = FindResourceView(view, [&](const ResourceViewInfo& info) {
    EXPECT_TRUE(
        SameView(info.desc, TextureView(resource_view_type::texture_2d_array, kFormat, 0, 4, 0, 6)))
        << Describe(info.desc);
    EXPECT_EQ(info.resource.handle, array.handle);
    EXPECT_EQ(info.resource_desc.texture.depth_or_layers, 6);
    EXPECT_EQ(info.device, &device);
    EXPECT_FALSE(info.destroyed);
  });
  EXPECT_TRUE(found);
  EXPECT_EQ(Look(array).views, 1u);
  EXPECT_EQ(seen.init_view, std::vector<uint64_t>{view.handle});
  // Creating a view is not a change; destroying it is, as the count of 1 further down shows.
  EXPECT_EQ(seen.changes, 0);

  // A resource the tracker never saw is described by the device.
  const api::resource untracked{FreshHandle()};
  const api::resource_view other =
      CreateView(untracked, TextureView(resource_view_type::unknown, api::format::unknown));
  FindResourceView(other, [&](const ResourceViewInfo& info) {
    // The device describes one layer, so the open type becomes a plain 2D view, and the width
    // matches the low bits of the handle.
    EXPECT_EQ(info.desc.type, resource_view_type::texture_2d);
    EXPECT_EQ(info.resource_desc.texture.width, untracked.handle & 0xFFFF);
  });

  DestroyView(view);
  // The destroy also takes the view out of its resource's set, so live resources do not gather
  // handles of views that are gone.
  EXPECT_EQ(Look(array).views, 0u);
  EXPECT_EQ(seen.destroy_view, std::vector<uint64_t>{view.handle});
  EXPECT_EQ(seen.changes, 1);
  EXPECT_TRUE(Problems().empty());
}

TEST_F(ResourceTest, DestroyingAViewTwiceOrAnUnknownViewIsReportedAndChangesNothing) {
  const api::resource resource = Create(Texture2D(64));
  const api::resource_view view =
      CreateView(resource, TextureView(resource_view_type::texture_2d, kFormat));
  DestroyView(view);
  // The first destroy is legitimate and was announced; clearing here leaves only the effects of
  // the two faulty ones to be counted.
  seen = {};
  DestroyView(view);
  const api::resource_view unknown{FreshHandle()};
  DestroyView(unknown);
  // The whole list is compared, so the order counts too: the repeated destroy first, then the
  // unknown handle.
  EXPECT_EQ(Problems(), (std::vector<std::string>{
                            "utils::resource::OnDestroyResourceView(Resource view already "
                            "destroyed: " +
                                log_text::Handle(view.handle) + ")",
                            "utils::resource::OnDestroyResourceView(Resource view not found for "
                            "handle: " +
                                log_text::Handle(unknown.handle) + ")",
                        }));
  // The lists above hold no levels, so these two lines check them: a repeated destroy is a
  // warning, an unknown view an error.
  EXPECT_TRUE(TrackingHost::Instance().Logged(2, "Resource view already destroyed"));
  EXPECT_TRUE(TrackingHost::Instance().Logged(1, "Resource view not found"));
  EXPECT_TRUE(seen.destroy_view.empty());
  EXPECT_EQ(seen.changes, 0);
}

TEST_F(ResourceTest, AViewHandleReusedWithoutADestroyMovesToItsNewResource) {
  const api::resource first = Create(Texture2D(64));
  const api::resource second = Create(Texture2D(32));
  const auto desc = TextureView(resource_view_type::texture_2d, kFormat, 0, 1, 0, 1);
  const api::resource_view view = CreateView(first, desc);
  // The same handle now names a view of the second resource. It has to leave the first one's set,
  // or that resource would go on listing a view it no longer has. The move counts as one change,
  // and subscribers see both creations.
  CreateView(second, desc, view);
  EXPECT_EQ(Look(first).views, 0u);
  EXPECT_EQ(Look(second).views, 1u);
  EXPECT_EQ(seen.changes, 1);
  EXPECT_EQ(seen.init_view.size(), 2u);
}

TEST_F(ResourceTest, TheTagOfAViewIsThatOfItsLiveResource) {
  const api::resource resource = Create(Texture2D(64));
  const api::resource_view view =
      CreateView(resource, TextureView(resource_view_type::texture_2d, kFormat));
  EXPECT_EQ(GetResourceTag({FreshHandle()}), -1.0f);  // no such view
  EXPECT_EQ(GetResourceTag(view), -1.0f);             // not tagged yet
  EXPECT_FALSE(SetResourceTag({FreshHandle()}, 1.0f));
  ASSERT_TRUE(SetResourceTag(resource, 480.0f));
  // The view was made before the tag was set, so the tag is looked up through the resource at the
  // time of the call.
  EXPECT_EQ(GetResourceTag(view), 480.0f);

  const api::resource_view orphan =
      CreateView({FreshHandle()}, TextureView(resource_view_type::texture_2d, kFormat));
  EXPECT_EQ(GetResourceTag(orphan), -1.0f);  // its resource has no record

  // Only the resource ends here; the view's own record is still live, yet it no longer yields a
  // tag, and the ended resource accepts no new one.
  Destroy(resource);
  EXPECT_EQ(GetResourceTag(view), -1.0f);
  EXPECT_FALSE(SetResourceTag(resource, 1.0f));
}

TEST_F(ResourceTest, UploadsAreSummarisedOnlyWhileSomeAddOnTracksThem) {
  std::vector<uint8_t> pixels(4096);
  // Holds a bare pointer into the pixels, so the vector has to outlive it. A row is 256 bytes, and
  // the texture's 16 rows make the slice of 4096.
  const api::subresource_data data{pixels.data(), 256, 4096};
  const api::subresource_box box{1, 2, 0, 9, 10, 1};

  const api::resource untracked = Create(Texture2D(64), nullptr, &data);
  EXPECT_EQ(Look(untracked).upload.upload_count, 0u);
  // Called directly because the event is not registered while tracking is off. The handler also
  // has to check the wish itself and leave the summary empty.
  EXPECT_FALSE(OnUpdateTextureRegion(&device, data, untracked, 0, &box));
  EXPECT_EQ(Look(untracked).upload.upload_count, 0u);

  SetTrackUploads(true);
  // The initial data counts as the first upload, and since it fills the whole resource it has no
  // box.
  const api::resource resource = Create(Texture2D(64), nullptr, &data);
  UploadSummary upload = Look(resource).upload;
  EXPECT_EQ(upload.upload_count, 1u);
  EXPECT_EQ(upload.row_pitch, 256u);
  EXPECT_EQ(upload.slice_pitch, 4096u);
  EXPECT_FALSE(upload.has_box);

  // The host performs the upload: the event never answers true.
  EXPECT_FALSE(Fire<addon_event::update_texture_region>(static_cast<api::device*>(&device), data,
                                                        resource, 3u, &box));
  upload = Look(resource).upload;
  // The count adds up, one for the initial data and one for the update, while the subresource and
  // box describe the latest upload.
  EXPECT_EQ(upload.upload_count, 2u);
  EXPECT_EQ(upload.subresource, 3u);
  EXPECT_TRUE(upload.has_box);
  EXPECT_EQ(upload.box.right, 9u);

  // Another device's upload and an upload into an ended resource are not this record's.
  EXPECT_FALSE(OnUpdateTextureRegion(&other_device, data, resource, 0, nullptr));
  EXPECT_EQ(Look(resource).upload.upload_count, 2u);
  // An ended record can still be found, so its summary can be read below and must have stayed at
  // two uploads.
  Destroy(resource);
  EXPECT_FALSE(OnUpdateTextureRegion(&device, data, resource, 0, nullptr));
  EXPECT_EQ(Look(resource).upload.upload_count, 2u);
}

// ---- Threads ----------------------------------------------------------------------------------

// Several threads make, view, tag and end resources, reusing their handles, while another reads
// the tags of all of them: every view and resource ends with its record consistent.
TEST(ResourceThreadsTest, RecordsStayConsistentUnderConcurrentChanges) {
  // This test has no fixture, so it attaches by itself and no subscribers are set; the unlocked
  // record of calls is therefore not touched by several threads.
  Use(utils::kAttach);
  constexpr int kWorkers = 4;
  constexpr int kRounds = 300;
  constexpr int kSlots = 4;
  DescribingDevice device;
  std::vector<std::vector<api::resource>> resources(kWorkers);
  std::vector<std::vector<api::resource_view>> views(kWorkers);
  // Every worker owns its handles, so no two workers create or destroy the same one. What they
  // share is the utility's tables, and the reader looks into all of them.
  for (int w = 0; w < kWorkers; ++w) {
    for (int s = 0; s < kSlots; ++s) {
      resources[w].push_back({FreshHandle()});
      views[w].push_back({FreshHandle()});
    }
  }
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      for (const auto& list : views) {
        for (api::resource_view view : list) {
          const float tag = GetResourceTag(view);
          // Tags are round numbers from 0 to 299, and -1 means no tag or no live resource. Any
          // other negative value or a NaN would be a torn or stale read.
          EXPECT_TRUE(tag == -1.0f || tag >= 0.0f);
        }
      }
    }
  });
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    // The worker's index is captured by value because the loop goes on changing it while the
    // thread starts.
    workers.emplace_back([&, w] {
      const auto desc = Texture2D(64);
      const auto view_desc = TextureView(resource_view_type::unknown, api::format::unknown);
      for (int round = 0; round < kRounds; ++round) {
        // Rounds 0, 4, 8 and so on share slot 0, so 300 rounds over 4 slots use each handle 75
        // times.
        const int s = round % kSlots;
        // The resource comes before its view and goes after it, so each round leaves both ended
        // and the view set empty. The checks at the end rely on this order.
        OnInitResource(&device, desc, nullptr, api::resource_usage::shader_resource,
                       resources[w][s]);
        OnInitResourceView(&device, resources[w][s], api::resource_usage::shader_resource,
                           view_desc, views[w][s]);
        SetResourceTag(resources[w][s], static_cast<float>(round));
        OnDestroyResourceView(&device, views[w][s]);
        OnDestroyResource(&device, resources[w][s]);
      }
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  // Set only after the workers are joined, so the reader runs beside them to the end; it is then
  // joined before the vectors it reads go out of scope.
  done = true;
  reader.join();
  for (int w = 0; w < kWorkers; ++w) {
    for (int s = 0; s < kSlots; ++s) {
      const Snapshot snapshot = Look(resources[w][s]);
      EXPECT_TRUE(snapshot.destroyed);
      EXPECT_EQ(snapshot.views, 0u);
      // Starts as false, so a view without any record fails the check just as one left live does.
      bool view_destroyed = false;
      FindResourceView(views[w][s],
                       [&](const ResourceViewInfo& info) { view_destroyed = info.destroyed; });
      EXPECT_TRUE(view_destroyed);
    }
  }
  // Comes last because the lookups above need the store, which goes away with the last detach.
  Use(utils::kDetach);
}

}  // namespace
}  // namespace luxara::utils::resource
