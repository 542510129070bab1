// ResourceUtil's resource records: back buffers of swap chains, resources the game creates and
// destroys, and summaries of the uploads into them.
#include <cstdint>

#include "utils/log_text.h"
#include "utils/resource.h"
#include "utils/resource_internal.h"

namespace luxara::utils::resource {
namespace {

namespace api = reshade::api;

// Only the count accumulates; the other fields describe the latest upload. Initial data followed
// by two region updates gives a count of 3 and the second update's region. Without a box the
// stored one is reset, so no earlier region lingers.
void RecordUpload(UploadSummary& summary, const api::subresource_data& data, uint32_t subresource,
                  const api::subresource_box* box) {
  ++summary.upload_count;
  summary.subresource = subresource;
  summary.row_pitch = data.row_pitch;
  summary.slice_pitch = data.slice_pitch;
  summary.has_box = box != nullptr;
  summary.box = box != nullptr ? *box : api::subresource_box{};
}

// What the game's destroy call found. Decided under the lock, logged after it.
enum class DestroyOutcome {
  // The starting value in OnDestroyResource, which stays when no record is visited.
  kNotFound,
  // The one outcome that is not logged, and the one that notifies the change subscribers.
  kDestroyed,
  kAlreadyDestroyed,
  kSwapChainAlreadyDestroyed,
  kClone,
  kHandleMismatch,
};

// `record_handle` is used only for a handle mismatch and is 0 for the other outcomes.
void LogDestroyOutcome(DestroyOutcome outcome, uint64_t handle, uint64_t record_handle) {
  constexpr const char* kOrigin = "utils::resource::OnDestroyResource(";
  const std::string text = log_text::Handle(handle);
  switch (outcome) {
    case DestroyOutcome::kNotFound:
      log_text::Log(host::kLogError, kOrigin, "Resource not found for handle: ", text, ")");
      break;
    case DestroyOutcome::kAlreadyDestroyed:
      log_text::Log(host::kLogWarning, kOrigin, "Resource already destroyed: ", text, ")");
      break;
    case DestroyOutcome::kSwapChainAlreadyDestroyed:
      log_text::Log(host::kLogWarning, kOrigin, "Swap chain resource already destroyed: ", text,
                    ")");
      break;
    case DestroyOutcome::kClone:
      log_text::Log(host::kLogError, kOrigin,
                    "Resource is a clone, cannot destroy directly: ", text, ")");
      break;
    case DestroyOutcome::kHandleMismatch:
      log_text::Log(host::kLogError, kOrigin, "Resource handle mismatch: ", text,
                    " != ", log_text::Handle(record_handle), ")");
      break;
    case DestroyOutcome::kDestroyed:
      break;
  }
}

}  // namespace

// First creation and resize take the same path, since the resize flag is not used. Each buffer's
// record is written and announced inside Upsert, and the change subscribers run after it returns.
void OnInitSwapchain(api::swapchain* swapchain, bool) {
  ResourceStore* store = SharedStore();
  if (store == nullptr || swapchain == nullptr) {
    return;
  }
  api::device* device = swapchain->get_device();
  const uint32_t count = swapchain->get_back_buffer_count();
  for (uint32_t i = 0; i < count; ++i) {
    const api::resource back_buffer = api::GetBackBuffer(*swapchain, i);
    if (back_buffer.handle == 0) {
      continue;
    }
    // Without a device the buffer is still recorded, with an empty description.
    const api::resource_desc desc =
        device != nullptr ? api::GetResourceDesc(*device, back_buffer) : api::resource_desc{};
    store->resources.Upsert(back_buffer.handle, [&](ResourceInfo& info, bool inserted) {
      // A live record (a resize that kept the buffer) keeps its views and tag.
      if (inserted || info.destroyed) {
        // Drops the views, tag, clone mark and upload summary left by the handle's previous
        // holder.
        info = ResourceInfo{};
      }
      info.device = device;
      info.desc = desc;
      info.resource = back_buffer;
      info.destroyed = false;
      info.is_swap_chain = true;
      info.usage = static_cast<api::resource_usage>(kSwapChainUsage);
      // Also runs for a live record that was kept, so a subscriber can see the same buffer again
      // with no destruction in between.
      CallEach(store->on_init_resource, info);
    });
    // Runs once per recorded buffer: a swap chain of three buffers gives three calls.
    CallEach(store->on_change);
  }
}

// Finds the buffers by asking the swap chain, so it must run while that can still be queried.
// Records are marked and not erased, which lets a later OnDestroyResource recognise a buffer that
// has already ended.
void OnDestroySwapchain(api::swapchain* swapchain, bool) {
  ResourceStore* store = SharedStore();
  if (store == nullptr || swapchain == nullptr) {
    return;
  }
  api::device* device = swapchain->get_device();
  const uint32_t count = swapchain->get_back_buffer_count();
  for (uint32_t i = 0; i < count; ++i) {
    const api::resource back_buffer = api::GetBackBuffer(*swapchain, i);
    // Carries the result out of Modify, so that the change subscribers run outside it. It stays
    // false when the buffer has no record.
    bool destroyed_now = false;
    store->resources.Modify(back_buffer.handle, [&](ResourceInfo& info) {
      // A buffer already ended (by an earlier destroy) is not announced twice.
      if (info.destroyed) {
        return;
      }
      if (info.device == nullptr) {
        info.device = device;
      }
      // Set before the subscribers run, so they see the record as destroyed with its other fields
      // intact.
      info.destroyed = true;
      destroyed_now = true;
      CallEach(store->on_destroy_resource, info);
    });
    if (destroyed_now) {
      CallEach(store->on_change);
    }
  }
}

void OnInitResource(api::device* device, const api::resource_desc& desc,
                    const api::subresource_data* initial_data, api::resource_usage initial_state,
                    api::resource resource) {
  ResourceStore* store = SharedStore();
  if (store == nullptr || resource.handle == 0) {
    return;
  }
  // Read once, before the record is taken; a wish that changes meanwhile applies from the next
  // event.
  const bool track_uploads = store->track_uploads.load(std::memory_order_relaxed) != 0;
  bool replaced_live = false;
  store->resources.Upsert(resource.handle, [&](ResourceInfo& info, bool inserted) {
    // The driver reused the handle of a resource it never reported destroyed: end that one.
    if (!inserted && !info.destroyed) {
      // The old resource is announced while its record is still whole. Only then is the record
      // wiped and the new resource announced, so subscribers see an end before the new beginning
      // under the same handle.
      info.destroyed = true;
      CallEach(store->on_destroy_resource, info);
      replaced_live = true;
    }
    // Replacing the whole record also frees a heap buffer that the previous one still owned.
    info = ResourceInfo{};
    info.device = device;
    info.desc = desc;
    info.resource = resource;
    info.usage = initial_state;
    // Initial data is recorded as an upload to subresource 0 without a box, from the first element
    // only. It comes before the callbacks, so they see a count of 1.
    if (track_uploads && initial_data != nullptr) {
      RecordUpload(info.upload, *initial_data, 0, nullptr);
    }
    CallEach(store->on_init_resource, info);
  });
  // An ordinary creation does not reach the change subscribers; only the replacement of a live
  // resource does.
  if (replaced_live) {
    CallEach(store->on_change);
  }
}

// The checks run in order: already destroyed, handle mismatch, clone. Each leaves the record as it
// was, and only a record that passes all three is marked and announced.
void OnDestroyResource(api::device* device, api::resource resource) {
  ResourceStore* store = SharedStore();
  if (store == nullptr || resource.handle == 0) {
    return;
  }
  DestroyOutcome outcome = DestroyOutcome::kNotFound;
  bool other_device = false;
  uint64_t record_handle = 0;
  store->resources.Modify(resource.handle, [&](ResourceInfo& info) {
    if (info.destroyed) {
      outcome = info.is_swap_chain ? DestroyOutcome::kSwapChainAlreadyDestroyed
                                   : DestroyOutcome::kAlreadyDestroyed;
      return;
    }
    // A different device is reported but does not stop the destruction, so one call can log this
    // error and an outcome as well. A record without a device does not count as a mismatch.
    other_device = info.device != nullptr && info.device != device;
    if (info.resource.handle != resource.handle) {
      outcome = DestroyOutcome::kHandleMismatch;
      record_handle = info.resource.handle;
      return;
    }
    // A clone's record stays live, and its destruction subscribers are not called.
    if (info.is_clone) {
      outcome = DestroyOutcome::kClone;
      return;
    }
    if (info.device == nullptr) {
      info.device = device;
    }
    info.destroyed = true;
    outcome = DestroyOutcome::kDestroyed;
    CallEach(store->on_destroy_resource, info);
  });
  if (other_device) {
    log_text::Log(host::kLogError,
                  "utils::resource::OnDestroyResource(Resource destroyed on different device: ",
                  log_text::Handle(resource.handle), ")");
  }
  LogDestroyOutcome(outcome, resource.handle, record_handle);
  if (outcome == DestroyOutcome::kDestroyed) {
    CallEach(store->on_change);
  }
}

bool OnUpdateTextureRegion(api::device* device, const api::subresource_data& data,
                           api::resource resource, uint32_t subresource,
                           const api::subresource_box* box) {
  ResourceStore* store = SharedStore();
  // Leaves before any record is locked when no attached add-on tracks uploads.
  if (store == nullptr || store->track_uploads.load(std::memory_order_relaxed) == 0) {
    return false;
  }
  store->resources.Modify(resource.handle, [&](ResourceInfo& info) {
    // Skips an upload whose device is not the recorded one, so the summary follows only the
    // resource's own device.
    if (!info.destroyed && info.device == device) {
      RecordUpload(info.upload, data, subresource, box);
    }
  });
  // False lets the host carry on with the upload; this handler only observes.
  return false;
}

}  // namespace luxara::utils::resource
