// The host objects the Windows test hands the add-on, compiled with clang's MSVC target as the
// real host is. They are declared here the way the host's own code declares them: methods in the
// host's vtable order, struct results returned by value (MSVC then passes the result pointer
// right after `this`). host/ spells that pointer out for the add-on; if the two disagreed about a
// slot or a result, the add-on's calls into these objects would go wrong under Wine.
// Every method records "<class>::<method>"; what the add-on has no use for returns the failure
// value.
#include "host/api.h"
#include "tests/windows/msvc/bridge.h"

namespace luxara::msvc_host {
namespace {

namespace api = reshade::api;

void Called(const char* class_name, const char* method) {
  luxara_windows_record_method(class_name, method);
}

// Slots 0 to 2 of every host object. Private data is kept per key, as the host keeps it, in a
// few fixed slots (this side has no heap of its own); a key never set reads as 0.
class Object {
 public:
  explicit constexpr Object(const char* class_name) : class_name_(class_name) {}
  virtual uint64_t get_native() const {
    Called(class_name_, "get_native");
    return native_;
  }
  virtual void get_private_data(const uint8_t* key, uint64_t* data) const {
    Called(class_name_, "get_private_data");
    const PrivateSlot* slot = Find(key);
    *data = slot == nullptr ? 0 : slot->data;
  }
  virtual void set_private_data(const uint8_t* key, uint64_t data) {
    Called(class_name_, "set_private_data");
    PrivateSlot* slot = const_cast<PrivateSlot*>(Find(key));
    for (PrivateSlot& free : slots_) {
      if (slot == nullptr && !free.used) {
        slot = &free;
      }
    }
    if (slot != nullptr) {
      slot->used = true;
      for (int i = 0; i < 16; ++i) {
        slot->key[i] = key[i];
      }
      slot->data = data;
    }
  }

  void ForgetPrivateData() {
    for (PrivateSlot& slot : slots_) {
      slot = PrivateSlot{};
    }
  }

 protected:
  ~Object() = default;
  const char* class_name_;
  uint64_t native_ = 0;

 private:
  struct PrivateSlot {
    bool used = false;
    uint8_t key[16] = {};
    uint64_t data = 0;
  };
  const PrivateSlot* Find(const uint8_t* key) const {
    for (const PrivateSlot& slot : slots_) {
      bool same = slot.used;
      for (int i = 0; same && i < 16; ++i) {
        same = slot.key[i] == key[i];
      }
      if (same) {
        return &slot;
      }
    }
    return nullptr;
  }
  PrivateSlot slots_[8] = {};
};

class Device final : public Object {
 public:
  constexpr Device() : Object("device") {}
  virtual api::device_api get_api() const {
    Called(class_name_, "get_api");
    return api::device_api::d3d12;
  }
  virtual bool check_capability(api::device_caps) const { return Fail("check_capability"); }
  virtual bool check_format_support(api::format, api::resource_usage) const {
    return Fail("check_format_support");
  }
  virtual bool create_sampler(const api::sampler_desc&, api::sampler*) {
    return Fail("create_sampler");
  }
  virtual void destroy_sampler(api::sampler) { Fail("destroy_sampler"); }
  virtual bool create_resource(const api::resource_desc&, const api::subresource_data*,
                               api::resource_usage, api::resource*, void**) {
    return Fail("create_resource");
  }
  virtual void destroy_resource(api::resource) { Fail("destroy_resource"); }
  // A 2D texture whose width tells which resource was asked about.
  virtual api::resource_desc get_resource_desc(api::resource resource) const {
    Called(class_name_, "get_resource_desc");
    api::resource_desc desc{};
    desc.type = api::resource_type::texture_2d;
    desc.texture.width = static_cast<uint32_t>(resource.handle);
    desc.texture.height = 2160;
    desc.texture.depth_or_layers = 1;
    desc.texture.levels = 1;
    desc.texture.format = static_cast<api::format>(24);
    desc.texture.samples = 1;
    desc.heap = api::memory_heap::gpu_only;
    desc.usage = api::resource_usage::render_target;
    return desc;
  }
  virtual bool create_resource_view(api::resource, api::resource_usage,
                                    const api::resource_view_desc&, api::resource_view*) {
    return Fail("create_resource_view");
  }
  virtual void destroy_resource_view(api::resource_view) { Fail("destroy_resource_view"); }
  // The resource a view was made of: the view's handle plus one.
  virtual api::resource get_resource_from_view(api::resource_view view) const {
    Called(class_name_, "get_resource_from_view");
    return api::resource{view.handle + 1};
  }
  virtual api::resource_view_desc get_resource_view_desc(api::resource_view) const {
    Fail("get_resource_view_desc");
    return api::resource_view_desc{};
  }
  virtual bool map_buffer_region(api::resource, uint64_t, uint64_t, api::map_access, void**) {
    return Fail("map_buffer_region");
  }
  virtual void unmap_buffer_region(api::resource) { Fail("unmap_buffer_region"); }
  virtual bool map_texture_region(api::resource, uint32_t, const api::subresource_box*,
                                  api::map_access, api::subresource_data*) {
    return Fail("map_texture_region");
  }
  virtual void unmap_texture_region(api::resource, uint32_t) { Fail("unmap_texture_region"); }
  virtual void update_buffer_region(const void*, api::resource, uint64_t, uint64_t) {
    Fail("update_buffer_region");
  }
  virtual void update_texture_region(const api::subresource_data&, api::resource, uint32_t,
                                     const api::subresource_box*) {
    Fail("update_texture_region");
  }
  virtual bool create_pipeline(api::pipeline_layout, uint32_t, const api::pipeline_subobject*,
                               api::pipeline*) {
    return Fail("create_pipeline");
  }
  virtual void destroy_pipeline(api::pipeline) { Fail("destroy_pipeline"); }
  virtual bool create_pipeline_layout(uint32_t, const api::pipeline_layout_param*,
                                      api::pipeline_layout*) {
    return Fail("create_pipeline_layout");
  }
  virtual void destroy_pipeline_layout(api::pipeline_layout) { Fail("destroy_pipeline_layout"); }
  virtual bool allocate_descriptor_tables(uint32_t, api::pipeline_layout, uint32_t,
                                          api::descriptor_table*) {
    return Fail("allocate_descriptor_tables");
  }
  virtual void free_descriptor_tables(uint32_t, const api::descriptor_table*) {
    Fail("free_descriptor_tables");
  }
  virtual void get_descriptor_heap_offset(api::descriptor_table, uint32_t, uint32_t,
                                          api::descriptor_heap*, uint32_t*) const {
    Fail("get_descriptor_heap_offset");
  }
  virtual void copy_descriptor_tables(uint32_t, const api::descriptor_table_copy*) {
    Fail("copy_descriptor_tables");
  }
  virtual void update_descriptor_tables(uint32_t, const api::descriptor_table_update*) {
    Fail("update_descriptor_tables");
  }
  virtual bool create_query_heap(api::query_type, uint32_t, api::query_heap*) {
    return Fail("create_query_heap");
  }
  virtual void destroy_query_heap(api::query_heap) { Fail("destroy_query_heap"); }
  virtual bool get_query_heap_results(api::query_heap, uint32_t, uint32_t, void*, uint32_t) {
    return Fail("get_query_heap_results");
  }
  virtual void set_resource_name(api::resource, const char*) { Fail("set_resource_name"); }
  virtual void set_resource_view_name(api::resource_view, const char*) {
    Fail("set_resource_view_name");
  }
  virtual bool create_fence(uint64_t, api::fence_flags, api::fence*, void**) {
    return Fail("create_fence");
  }
  virtual void destroy_fence(api::fence) { Fail("destroy_fence"); }
  virtual uint64_t get_completed_fence_value(api::fence) const {
    return Fail("get_completed_fence_value");
  }
  virtual bool wait(api::fence, uint64_t, uint64_t) { return Fail("wait"); }
  virtual bool signal(api::fence, uint64_t) { return Fail("signal"); }
  virtual bool get_property(api::device_properties, void*) const { return Fail("get_property"); }
  virtual uint64_t get_resource_view_gpu_address(api::resource_view) const {
    return Fail("get_resource_view_gpu_address");
  }

 private:
  bool Fail(const char* method) const {
    Called(class_name_, method);
    return false;
  }
};

class DeviceObject : public Object {
 public:
  constexpr DeviceObject(const char* class_name, Device& device)
      : Object(class_name), device_(device) {}
  virtual Device* get_device() {
    Called(class_name_, "get_device");
    return &device_;
  }

 protected:
  ~DeviceObject() = default;

 private:
  Device& device_;
};

class Swapchain : public DeviceObject {
 public:
  constexpr Swapchain(const char* class_name, Device& device) : DeviceObject(class_name, device) {}
  virtual void* get_hwnd() const {
    Called(class_name_, "get_hwnd");
    return nullptr;
  }
  virtual api::resource get_back_buffer(uint32_t index) {
    Called(class_name_, "get_back_buffer");
    return api::resource{kMsvcBackBufferBase + index};
  }
  virtual uint32_t get_back_buffer_count() const {
    Called(class_name_, "get_back_buffer_count");
    return kMsvcBackBufferCount;
  }
  virtual uint32_t get_current_back_buffer_index() const {
    Called(class_name_, "get_current_back_buffer_index");
    return 1;
  }
  virtual bool check_color_space_support(api::color_space) const {
    Called(class_name_, "check_color_space_support");
    return false;
  }
  virtual api::color_space get_color_space() const {
    Called(class_name_, "get_color_space");
    return color_space_;
  }

  void Set(uint64_t native, api::color_space color_space) {
    native_ = native;
    color_space_ = color_space;
  }

 protected:
  ~Swapchain() = default;

 private:
  api::color_space color_space_ = api::color_space::unknown;
};

class GameSwapchain final : public Swapchain {
 public:
  constexpr explicit GameSwapchain(Device& device) : Swapchain("swapchain", device) {}
};

// The host's effect runtime is a swap chain with more methods after the swap chain's; the
// add-on calls none of them, so none is declared.
class EffectRuntime final : public Swapchain {
 public:
  constexpr explicit EffectRuntime(Device& device) : Swapchain("effect_runtime", device) {}
};

class CommandQueue final : public DeviceObject {
 public:
  constexpr explicit CommandQueue(Device& device) : DeviceObject("command_queue", device) {}
  virtual api::command_queue_type get_type() const {
    Called(class_name_, "get_type");
    return api::command_queue_type::graphics;
  }
  virtual void wait_idle() const { Called(class_name_, "wait_idle"); }
  virtual void flush_immediate_command_list() const {
    Called(class_name_, "flush_immediate_command_list");
  }
  virtual void* get_immediate_command_list() {
    Called(class_name_, "get_immediate_command_list");
    return nullptr;
  }
};

// The command lists the frame measurement records on: private data kept in a few slots, as
// the host keeps it, and no call recorded, so that what is timed is the add-on's work.
class FrameCommandList final : public DeviceObject {
 public:
  constexpr explicit FrameCommandList(Device& device) : DeviceObject("command_list", device) {}
  void get_private_data(const uint8_t* key, uint64_t* data) const override {
    *data = 0;
    for (const Slot& slot : slots_) {
      if (SameKey(slot.key, key)) {
        *data = slot.value;
        return;
      }
    }
  }
  void set_private_data(const uint8_t* key, uint64_t data) override {
    for (Slot& slot : slots_) {
      if (SameKey(slot.key, key) || slot.value == 0) {
        for (int i = 0; i < 16; ++i) {
          slot.key[i] = key[i];
        }
        slot.value = data;
        return;
      }
    }
  }
  Device* get_device() override { return &frame_device_; }

 private:
  struct Slot {
    uint8_t key[16] = {};
    uint64_t value = 0;
  };
  static bool SameKey(const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < 16; ++i) {
      if (a[i] != b[i]) {
        return false;
      }
    }
    return true;
  }
  // The frame's device: the test device, whose get_api is all the add-on asks of it here.
  static Device& frame_device_;
  Slot slots_[4] = {};
};

// Constant-initialised: this side has no runtime to run constructors.
constinit Device device;
Device& FrameCommandList::frame_device_ = device;
constinit FrameCommandList frame_command_lists[kMsvcFrameCommandLists] = {
    FrameCommandList(device), FrameCommandList(device), FrameCommandList(device),
    FrameCommandList(device), FrameCommandList(device), FrameCommandList(device),
    FrameCommandList(device), FrameCommandList(device)};
constinit GameSwapchain swapchain(device);
constinit EffectRuntime effect_runtime(device);
constinit CommandQueue command_queue(device);

}  // namespace
}  // namespace luxara::msvc_host

extern "C" {

void* luxara_msvc_device() {
  return &luxara::msvc_host::device;
}
void* luxara_msvc_swapchain() {
  return &luxara::msvc_host::swapchain;
}
void* luxara_msvc_command_queue() {
  return &luxara::msvc_host::command_queue;
}
void* luxara_msvc_effect_runtime() {
  return &luxara::msvc_host::effect_runtime;
}

void* luxara_msvc_frame_command_list(int index) {
  return &luxara::msvc_host::frame_command_lists[index];
}

void luxara_msvc_forget_private_data() {
  luxara::msvc_host::device.ForgetPrivateData();
}

void luxara_msvc_set_swapchain(uint64_t native, uint32_t color_space) {
  luxara::msvc_host::swapchain.Set(native, static_cast<reshade::api::color_space>(color_space));
}

}  // extern "C"
