// Two copies of the trackers in one process, loaded from two files under the simulation host:
// they register one set of host events between them, both read the same records, and when the
// owner detaches in the middle of a run the other takes over without losing a record.
#include <dlfcn.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "sim/device/unsimulated.h"
#include "sim/host/sim_host.h"

namespace {

namespace fs = std::filesystem;
namespace api = reshade::api;
using luxara::sim::EventCallbacks;
using luxara::sim::FireEvent;

// What one copy reads of a resource's record.
struct ResourceSeen {
  // True when the copy's find call returned true. The other fields keep their defaults if that
  // call writes nothing.
  bool found = false;
  uint64_t size = 0;
  // The count follows the views that still exist: in the first test it is 1 after the view is
  // created and 0 once that view is destroyed, while the resource itself stays.
  uint32_t views = 0;
  bool destroyed = false;
  // Comparing whole records lets one EXPECT_EQ check all four fields, and the stream operator
  // below makes a mismatch readable in the test log.
  bool operator==(const ResourceSeen&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ResourceSeen& seen) {
  return out << "{found " << seen.found << ", size " << seen.size << ", views " << seen.views
             << ", destroyed " << seen.destroyed << "}";
}

// What one copy reads of a view's record.
struct ViewSeen {
  bool found = false;
  // Handle of the resource the view was made over. The first test expects it to be readable even
  // after the view has been destroyed.
  uint64_t resource = 0;
  bool destroyed = false;
  bool operator==(const ViewSeen&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ViewSeen& seen) {
  return out << "{found " << seen.found << ", resource " << seen.resource << ", destroyed "
             << seen.destroyed << "}";
}

// One loaded copy of the fixture library. It owns the dlopen handle, and the function pointers
// lead into that mapping, so they must not be called after the object is gone. Detaching is left
// to the test, which does it before the destructor closes the library.
class Copy {
 public:
  explicit Copy(const fs::path& file) {
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a test.
    // RTLD_LOCAL keeps this copy's exports out of the lookup for libraries loaded later, so the
    // second copy does not bind to the first one's symbols.
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      // A constructor has no result to return, so the failure is recorded and every pointer stays
      // null. The test has to check loaded() before it calls through any of them.
      ADD_FAILURE() << dlerror();
      return;
    }
    Resolve(attach, "luxara_tracking_attach");
    Resolve(detach, "luxara_tracking_detach");
    Resolve(store, "luxara_tracking_store");
    Resolve(find, "luxara_tracking_find");
    Resolve(bound, "luxara_tracking_bound");
    Resolve(resource_store, "luxara_tracking_resource_store");
    Resolve(find_resource, "luxara_tracking_find_resource");
    Resolve(find_view, "luxara_tracking_find_view");
    Resolve(attach_shaders, "luxara_tracking_attach_shaders");
    Resolve(detach_shaders, "luxara_tracking_detach_shaders");
    Resolve(replacements, "luxara_tracking_replacements");
  }
  ~Copy() {
    if (handle_ != nullptr) {
      dlclose(handle_);
    }
  }
  // A copied object would hold the same handle and close it a second time.
  Copy(const Copy&) = delete;
  Copy& operator=(const Copy&) = delete;

  bool loaded() const { return bound != nullptr && replacements != nullptr; }

  uint32_t HashOf(uint64_t pipeline) const {
    // A pipeline without a record reads as 0, which is how the first test sees that the records
    // are gone after the device is destroyed.
    uint32_t hash = 0;
    return find(pipeline, &hash) ? hash : 0;
  }
  ResourceSeen Resource(uint64_t resource) const {
    ResourceSeen seen;
    seen.found = find_resource(resource, &seen.size, &seen.views, &seen.destroyed);
    return seen;
  }
  ViewSeen View(uint64_t view) const {
    ViewSeen seen;
    seen.found = find_view(view, &seen.resource, &seen.destroyed);
    return seen;
  }

  // These signatures are written by hand to match the library's exports. A change to an export
  // must be repeated here, as neither the compiler nor dlsym compares the two.
  bool (*attach)() = nullptr;
  void (*detach)() = nullptr;
  const void* (*store)() = nullptr;
  bool (*find)(uint64_t, uint32_t*) = nullptr;
  uint64_t (*bound)(api::command_list*, uint32_t) = nullptr;
  const void* (*resource_store)() = nullptr;
  bool (*find_resource)(uint64_t, uint64_t*, uint32_t*, bool*) = nullptr;
  bool (*find_view)(uint64_t, uint64_t*, bool*) = nullptr;
  bool (*attach_shaders)(uint32_t, const void*, size_t) = nullptr;
  void (*detach_shaders)() = nullptr;
  void (*replacements)(api::device*, uint32_t, const void**, const void**) = nullptr;

 private:
  template <class Fn>
  void Resolve(Fn& function, const char* name) {
    // The lookup goes through this copy's own handle, so each object gets the functions of its own
    // file although both files export the same names.
    function = reinterpret_cast<Fn>(dlsym(handle_, name));
    if (function == nullptr) {
      ADD_FAILURE() << "missing export " << name;
    }
  }
  void* handle_ = nullptr;
};

// The loader recognises a file it has already opened and hands back the same mapping. Each copy
// therefore needs a file of its own, with its own code addresses and static data.
fs::path CopyFixture(const char* name) {
  const fs::path directory = fs::path(LUXARA_TEST_OUTPUT_DIR);
  fs::create_directories(directory);
  const fs::path target = directory / name;
  // copy_file reports an error when the target exists, so a file left by an earlier run is removed
  // first.
  fs::remove(target);
  fs::copy_file(LUXARA_TRACKING_FIXTURE_PATH, target);
  return target;
}

class Device final : public luxara::sim::UnsimulatedDevice {
 public:
  api::device_api get_api() const override { return api::device_api::d3d12; }
};

class CommandList final : public luxara::sim::UnsimulatedCommandList {
 public:
  // The device is borrowed, not owned: it has to outlive the command list, which the test ensures
  // by declaring it first.
  explicit CommandList(api::device* device) : device_(device) {}
  api::device* get_device() override { return device_; }

 private:
  api::device* device_;
};

// A made-up compute shader of 512 bytes. Different seeds give different code and so different
// hashes, which the tests use to tell the programs apart.
struct Program {
  explicit Program(uint8_t seed) : code(512, seed) {
    code[0] = 0x44;
    // The CRC-32 is taken over the finished code, so it must come after the first byte is set. The
    // first test expects the trackers to report this same value.
    hash = static_cast<uint32_t>(crc32(0, code.data(), static_cast<uInt>(code.size())));
  }
  void Init(Device& device, uint64_t pipeline) {
    api::shader_desc desc{code.data(), code.size(), nullptr, 0, nullptr, nullptr};
    // The subobject points at the local description, which points at the code vector. All of them
    // stay valid for the duration of the event call.
    const api::pipeline_subobject subobject{api::pipeline_subobject_type::compute_shader, 1, &desc};
    FireEvent<api::addon_event::init_pipeline>(static_cast<api::device*>(&device),
                                               api::pipeline_layout{0}, 1u, &subobject,
                                               api::pipeline{pipeline});
  }
  std::vector<uint8_t> code;
  uint32_t hash;
};

// The game creates a buffer of `size` bytes and a view of all of it.
void InitBufferAndView(Device& device, uint64_t buffer, uint64_t size, uint64_t view) {
  api::resource_desc desc{};
  desc.type = api::resource_type::buffer;
  desc.buffer = {size, 0};
  desc.usage = api::resource_usage::unordered_access;
  auto* host_device = static_cast<api::device*>(&device);
  FireEvent<api::addon_event::init_resource>(host_device, desc,
                                             static_cast<const api::subresource_data*>(nullptr),
                                             desc.usage, api::resource{buffer});
  api::resource_view_desc view_desc{};
  view_desc.type = api::resource_view_type::buffer;
  // Offset 0 with the largest 64-bit size means everything from the start to the end of the
  // buffer, whatever its size.
  view_desc.buffer = {0, ~uint64_t{0}};
  FireEvent<api::addon_event::init_resource_view>(host_device, api::resource{buffer}, desc.usage,
                                                  view_desc, api::resource_view{view});
}

TEST(TrackingTwoCopies, ShareOneSetOfEventsAndKeepEveryRecordWhenTheOwnerLeaves) {
  luxara::sim::ResetHost();
  Copy first(CopyFixture("tracking-first.so"));
  Copy second(CopyFixture("tracking-second.so"));
  ASSERT_TRUE(first.loaded() && second.loaded());
  ASSERT_TRUE(first.attach());
  ASSERT_TRUE(second.attach());
  // Equal addresses show that both copies work on one store, not on two that happen to hold the
  // same records.
  EXPECT_EQ(first.store(), second.store());
  EXPECT_EQ(first.resource_store(), second.resource_store());
  for (auto event :
       {api::addon_event::init_pipeline, api::addon_event::destroy_pipeline,
        api::addon_event::bind_pipeline, api::addon_event::init_command_list,
        api::addon_event::init_resource, api::addon_event::destroy_resource,
        api::addon_event::init_resource_view, api::addon_event::destroy_resource_view}) {
    EXPECT_EQ(EventCallbacks(event).size(), 1u) << static_cast<uint32_t>(event);
  }
  // The owner's callbacks are noted now, to compare after it detaches. The two copies are mapped
  // at different addresses, so a different callback shows that the other copy's handler has taken
  // over.
  const void* owner_init = EventCallbacks(api::addon_event::init_pipeline).front();
  const void* owner_init_resource = EventCallbacks(api::addon_event::init_resource).front();

  Device device;
  CommandList cmd(&device);
  Program early(1);
  early.Init(device, 0x1000);
  FireEvent<api::addon_event::init_command_list>(static_cast<api::command_list*>(&cmd));
  FireEvent<api::addon_event::bind_pipeline>(static_cast<api::command_list*>(&cmd),
                                             api::pipeline_stage::compute_shader,
                                             api::pipeline{0x1000});
  EXPECT_EQ(first.HashOf(0x1000), early.hash);
  EXPECT_EQ(second.HashOf(0x1000), early.hash);
  EXPECT_EQ(second.bound(&cmd, 0x800), 0x1000u);
  InitBufferAndView(device, 0x3000, 256, 0x3100);
  for (const Copy* copy : {&first, &second}) {
    EXPECT_EQ(copy->Resource(0x3000), (ResourceSeen{true, 256, 1, false}));
    EXPECT_EQ(copy->View(0x3100), (ViewSeen{true, 0x3000, false}));
  }

  // The owner leaves mid-run: the other copy's handlers take over.
  first.detach();
  ASSERT_EQ(EventCallbacks(api::addon_event::init_pipeline).size(), 1u);
  EXPECT_NE(EventCallbacks(api::addon_event::init_pipeline).front(), owner_init);
  ASSERT_EQ(EventCallbacks(api::addon_event::init_resource).size(), 1u);
  EXPECT_NE(EventCallbacks(api::addon_event::init_resource).front(), owner_init_resource);
  Program late(2);
  late.Init(device, 0x2000);
  FireEvent<api::addon_event::bind_pipeline>(static_cast<api::command_list*>(&cmd),
                                             api::pipeline_stage::compute_shader,
                                             api::pipeline{0x2000});
  // This record was made while the first copy's handlers were registered, so finding it now shows
  // that it outlived the detach.
  EXPECT_EQ(second.HashOf(0x1000), early.hash);
  EXPECT_EQ(second.HashOf(0x2000), late.hash);
  EXPECT_EQ(second.bound(&cmd, 0x800), 0x2000u);
  // The new owner ends a view the old one recorded, and records its own.
  FireEvent<api::addon_event::destroy_resource_view>(static_cast<api::device*>(&device),
                                                     api::resource_view{0x3100});
  InitBufferAndView(device, 0x4000, 512, 0x4100);
  // Destroying the view takes the count from 1 to 0 but does not mark the buffer destroyed.
  EXPECT_EQ(second.Resource(0x3000), (ResourceSeen{true, 256, 0, false}));
  EXPECT_EQ(second.View(0x3100), (ViewSeen{true, 0x3000, true}));
  EXPECT_EQ(second.Resource(0x4000), (ResourceSeen{true, 512, 1, false}));
  EXPECT_EQ(second.View(0x4100), (ViewSeen{true, 0x4000, false}));

  FireEvent<api::addon_event::destroy_command_list>(static_cast<api::command_list*>(&cmd));
  // The device has to end while the second copy is still attached, as its handlers are what clear
  // the records.
  FireEvent<api::addon_event::destroy_device>(static_cast<api::device*>(&device));
  EXPECT_EQ(second.HashOf(0x1000), 0u);
  second.detach();
  for (auto event : {api::addon_event::init_pipeline, api::addon_event::bind_pipeline,
                     api::addon_event::init_command_list, api::addon_event::destroy_device,
                     api::addon_event::init_resource, api::addon_event::destroy_resource_view}) {
    EXPECT_TRUE(EventCallbacks(event).empty()) << static_cast<uint32_t>(event);
  }
}

// Two add-ons of the framework, each with a replacement table of its own: whichever copy owns
// the shared events, both tables are registered on every device, and a copy that leaves takes
// its entries (whose code goes with it) out of the shared tables.
TEST(TrackingTwoCopies, EveryCopyRegistersItsOwnReplacementsOnEveryDevice) {
  luxara::sim::ResetHost();
  Copy first(CopyFixture("replacing-first.so"));
  Copy second(CopyFixture("replacing-second.so"));
  ASSERT_TRUE(first.loaded() && second.loaded());
  const Program first_game(3);
  const Program second_game(4);
  // The checks below compare addresses, not contents: the tables are expected to give back these
  // very pointers. Both vectors must therefore stay alive and unresized until their copy has
  // detached.
  const std::vector<uint8_t> first_code(64, 0xA1);
  const std::vector<uint8_t> second_code(64, 0xB2);
  ASSERT_TRUE(first.attach_shaders(first_game.hash, first_code.data(), first_code.size()));
  ASSERT_TRUE(second.attach_shaders(second_game.hash, second_code.data(), second_code.size()));
  ASSERT_EQ(first.store(), second.store());

  struct Seen {
    const void* compile_time;
    const void* runtime;
    bool operator==(const Seen&) const = default;
  };
  auto seen = [&](const Copy& reader, api::device& device, uint32_t hash) {
    // Both pointers start out null, so a lookup that writes nothing reads as no replacement.
    Seen result{};
    reader.replacements(&device, hash, &result.compile_time, &result.runtime);
    return result;
  };
  Device device;
  // Both tables were attached before this device existed, and this single event has to register
  // the entries of both.
  FireEvent<api::addon_event::init_device>(static_cast<api::device*>(&device));
  for (const Copy* reader : {&first, &second}) {
    EXPECT_EQ(seen(*reader, device, first_game.hash), (Seen{first_code.data(), first_code.data()}));
    EXPECT_EQ(seen(*reader, device, second_game.hash),
              (Seen{second_code.data(), second_code.data()}));
  }

  // The owner leaves: its replacements leave with it, the other copy's stay, and a device made
  // after that still gets the other copy's.
  first.detach_shaders();
  EXPECT_EQ(seen(second, device, first_game.hash), (Seen{nullptr, nullptr}));
  EXPECT_EQ(seen(second, device, second_game.hash), (Seen{second_code.data(), second_code.data()}));
  Device later;
  FireEvent<api::addon_event::init_device>(static_cast<api::device*>(&later));
  EXPECT_EQ(seen(second, later, second_game.hash), (Seen{second_code.data(), second_code.data()}));

  FireEvent<api::addon_event::destroy_device>(static_cast<api::device*>(&device));
  FireEvent<api::addon_event::destroy_device>(static_cast<api::device*>(&later));
  // Nothing stays registered for a destroyed device, even though the second copy is still attached
  // with its table.
  EXPECT_EQ(seen(second, later, second_game.hash), (Seen{nullptr, nullptr}));
  second.detach_shaders();
  EXPECT_TRUE(EventCallbacks(api::addon_event::init_device).empty());
  luxara::sim::ResetHost();
}

}  // namespace
