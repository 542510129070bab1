// ResourceUtil: a record of every GPU resource and resource view the game creates, with its
// device, its description, whether it belongs to a swap chain or has been destroyed, and which
// views point at it. The tables live in the utility's cross-add-on shared block, so every add-on
// of the process sees the same records and only the owner's handlers fill them.
//
// Creation and destruction subscribers run while the record's submap lock is held: they may
// change the record they are given but must not look either table up. Change subscribers run
// after the change is committed, with no lock held. Subscriptions change only while add-ons
// attach and detach, which the system loader serialises.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/api.h"
#include "host/resource.h"
#include "platform/platform.h"
#include "utils/shared_containers.h"

namespace luxara::utils::resource {

// Usage recorded for the back buffers of a swap chain.
inline constexpr uint32_t kSwapChainUsage = 0x80000000;

// What the last upload into a resource was: its subresource, region and pitches, and how many
// uploads have been seen. The bytes themselves are not read: the host gives no size for them.
struct UploadSummary {
  uint64_t upload_count = 0;
  uint32_t subresource = 0;
  uint32_t row_pitch = 0;
  uint32_t slice_pitch = 0;
  // False when the upload covered the whole subresource (initial data, or a region without box).
  bool has_box = false;
  reshade::api::subresource_box box{};
  uint8_t reserved[15] = {};
};
static_assert(sizeof(UploadSummary) == 64);

struct HeapDeleter {
  void operator()(void* memory) const noexcept { platform::HeapFree(memory); }
};
// A process-heap buffer a record owns: whichever add-on copy frees the record may free it.
using HeapBuffer = std::unique_ptr<void, HeapDeleter>;

struct ResourceInfo {
  reshade::api::device* device = nullptr;
  reshade::api::resource_desc desc{};
  reshade::api::resource resource{0};
  bool destroyed = false;
  bool is_swap_chain = false;
  // A copy the framework made: the game's own destroy call may not end it.
  bool is_clone = false;
  reshade::api::resource_usage usage{};
  SharedSet<uint64_t> views;
  // Set by other modules; -1 until then.
  float tag = -1.0f;
  UploadSummary upload{};
  HeapBuffer heap_buffer;
};

struct ResourceViewInfo {
  reshade::api::device* device = nullptr;
  // As the game gave it, completed from the resource where it left the type or format open.
  reshade::api::resource_view_desc desc{};
  reshade::api::resource_view view{0};
  reshade::api::resource resource{0};
  reshade::api::resource_usage usage{};
  bool destroyed = false;
  // The resource as it was when the view was made.
  reshade::api::resource_desc resource_desc{};
  bool resource_is_swap_chain = false;
  bool resource_is_clone = false;
};

using ResourceCallback = void (*)(ResourceInfo& info);
using ViewCallback = void (*)(ResourceViewInfo& info);
using ChangeCallback = void (*)();

struct ResourceStore {
  ShardedMap<uint64_t, ResourceInfo> resources;
  ShardedMap<uint64_t, ResourceViewInfo> views;
  SubscriberList<ResourceCallback> on_init_resource;
  SubscriberList<ResourceCallback> on_destroy_resource;
  SubscriberList<ViewCallback> on_init_resource_view;
  SubscriberList<ViewCallback> on_destroy_resource_view;
  SubscriberList<ChangeCallback> on_change;
  // How many attached add-ons track uploads: non-zero is the OR of their wishes.
  std::atomic<uint8_t> track_uploads{0};
};
#if defined(_WIN32)
static_assert(offsetof(ResourceStore, views) == 1024 &&
              offsetof(ResourceStore, on_init_resource) == 2048 &&
              offsetof(ResourceStore, on_destroy_resource) == 2072 &&
              offsetof(ResourceStore, on_init_resource_view) == 2096 &&
              offsetof(ResourceStore, on_destroy_resource_view) == 2120 &&
              offsetof(ResourceStore, on_change) == 2144 &&
              offsetof(ResourceStore, track_uploads) == 2168 && sizeof(ResourceStore) == 2176);
#endif

// 1 attaches, 0 detaches; the module stays attached while any attach is not yet undone.
void Use(uint32_t reason);

// Whether this add-on wants the contents of uploads summarised (off by default). While
// attached, the upload event is wanted only with it on.
void SetTrackUploads(bool enabled);

// The shared store, or null while not attached or without a registry.
ResourceStore* Store();

// Calls `read(const ResourceInfo&)` under the record's shared lock; false when there is none.
// Destroyed records stay until their handle is reused, and are read too.
template <class Reader>
bool FindResource(reshade::api::resource resource, Reader&& read) {
  ResourceStore* store = Store();
  return store != nullptr && store->resources.Find(resource.handle, read);
}

template <class Reader>
bool FindResourceView(reshade::api::resource_view view, Reader&& read) {
  ResourceStore* store = Store();
  return store != nullptr && store->views.Find(view.handle, read);
}

// The tag of the live resource behind a live `view`, or -1.
float GetResourceTag(reshade::api::resource_view view);
// Sets the tag of a live resource; false when there is none.
bool SetResourceTag(reshade::api::resource resource, float tag);
// Marks a live resource as a copy made by the framework; false when there is none.
bool MarkClone(reshade::api::resource resource);

// Subscriptions of this add-on: `enabled` adds the function (once), false removes it.
void SubscribeInitResource(ResourceCallback callback, bool enabled);
void SubscribeDestroyResource(ResourceCallback callback, bool enabled);
void SubscribeInitResourceView(ViewCallback callback, bool enabled);
void SubscribeDestroyResourceView(ViewCallback callback, bool enabled);
void SubscribeChanged(ChangeCallback callback, bool enabled);

// `desc` completed from the resource it views, for the APIs whose views the host may leave
// open (D3D10, D3D11, D3D12, Vulkan): no type gives the view of the whole resource, no format
// (but for buffers and acceleration structures) gives the resource's format.
reshade::api::resource_view_desc CompleteViewDesc(reshade::api::device_api api,
                                                  const reshade::api::resource_desc& resource,
                                                  const reshade::api::resource_view_desc& desc);

// Host event handlers.
void OnInitSwapchain(reshade::api::swapchain* swapchain, bool resize);
void OnDestroySwapchain(reshade::api::swapchain* swapchain, bool resize);
void OnInitResource(reshade::api::device* device, const reshade::api::resource_desc& desc,
                    const reshade::api::subresource_data* initial_data,
                    reshade::api::resource_usage initial_state, reshade::api::resource resource);
void OnDestroyResource(reshade::api::device* device, reshade::api::resource resource);
void OnInitResourceView(reshade::api::device* device, reshade::api::resource resource,
                        reshade::api::resource_usage usage_type,
                        const reshade::api::resource_view_desc& desc,
                        reshade::api::resource_view view);
void OnDestroyResourceView(reshade::api::device* device, reshade::api::resource_view view);
bool OnUpdateTextureRegion(reshade::api::device* device, const reshade::api::subresource_data& data,
                           reshade::api::resource resource, uint32_t subresource,
                           const reshade::api::subresource_box* box);

}  // namespace luxara::utils::resource
