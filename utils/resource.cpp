// ResourceUtil's attach and detach, its subscriptions and the lookups other modules make.
#include "utils/resource.h"

#include <vector>

#include "host/binding.h"
#include "host/guard.h"
#include "utils/cross_addon.h"
#include "utils/resource_internal.h"
#include "utils/use_reason.h"

namespace luxara::utils::resource {
namespace {

namespace api = reshade::api;
using api::addon_event;

constexpr api::guid kGuid{
    0xB5FDFD6A, 0xCB13, 0x4523, {0xA4, 0x99, 0xE3, 0xB5, 0xE4, 0x75, 0x96, 0x65}};

// Built on the first call, so it does not depend on the initialisation order of other files, and
// each function here reaches the same object.
cross_addon::Utility<ResourceStore>& Registry() {
  static cross_addon::Utility<ResourceStore> registry(kGuid);
  return registry;
}

// This add-on's own wishes and subscribers; the store holds those of every attached add-on.
struct Local {
  // Attaches not yet undone. Attach runs when it goes from 0 to 1, Detach when it returns to 0.
  uint32_t use_count = 0;
  bool track_uploads = false;
  // These lists are kept while detached: a subscription made before the first attach waits here
  // until Attach copies it into the store.
  std::vector<ResourceCallback> on_init_resource;
  std::vector<ResourceCallback> on_destroy_resource;
  std::vector<ViewCallback> on_init_resource_view;
  std::vector<ViewCallback> on_destroy_resource_view;
  std::vector<ChangeCallback> on_change;
};

Local& local() {
  static Local state;
  return state;
}

void WantEvents() {
  Registry().WantEvent<addon_event::init_swapchain, &OnInitSwapchain>(true);
  Registry().WantEvent<addon_event::destroy_swapchain, &OnDestroySwapchain>(true);
  Registry().WantEvent<addon_event::init_resource, &OnInitResource>(true);
  Registry().WantEvent<addon_event::destroy_resource, &OnDestroyResource>(true);
  Registry().WantEvent<addon_event::init_resource_view, &OnInitResourceView>(true);
  Registry().WantEvent<addon_event::destroy_resource_view, &OnDestroyResourceView>(true);
  // An entry even when unwanted: the owner registers it for whichever add-on wants it.
  Registry().WantEvent<addon_event::update_texture_region, &OnUpdateTextureRegion>(
      local().track_uploads);
}

// Adds or removes this add-on's wish to the shared count.
void ContributeUploads(ResourceStore& store, bool add) {
  // A count and not a flag: when one of two tracking add-ons leaves, 2 becomes 1 and the handlers,
  // which test for non-zero, go on recording. Each add needs exactly one matching removal, because
  // a surplus one would wrap the 8-bit count from 0 to 255. Relaxed order is enough, as the count
  // guards no other data.
  if (add) {
    store.track_uploads.fetch_add(1, std::memory_order_relaxed);
  } else {
    store.track_uploads.fetch_sub(1, std::memory_order_relaxed);
  }
}

// Every subscriber list: this add-on's own and its shared counterpart.
template <class Visit>
void ForEachList(ResourceStore* store, Visit&& visit) {
  // A subscriber list added to the store needs its line here too, or Attach would not publish its
  // callbacks and Detach would leave them behind. The visitors below dereference `shared`
  // unchecked, which holds because they run only with a store.
  visit(local().on_init_resource, store ? &store->on_init_resource : nullptr);
  visit(local().on_destroy_resource, store ? &store->on_destroy_resource : nullptr);
  visit(local().on_init_resource_view, store ? &store->on_init_resource_view : nullptr);
  visit(local().on_destroy_resource_view, store ? &store->on_destroy_resource_view : nullptr);
  visit(local().on_change, store ? &store->on_change : nullptr);
}

// The local list always changes, the shared one only while attached, so callers may subscribe
// before or after Use. Attach publishes whatever was added earlier.
template <class LocalList, class SharedList, class Callback>
void Subscribe(LocalList& mine, SharedList ResourceStore::*shared, Callback callback,
               bool enabled) {
  ResourceStore* store = Store();
  auto change = [&](auto& list) {
    if (enabled) {
      AddUnique(list, callback);
    } else {
      RemoveAll(list, callback);
    }
  };
  change(mine);
  if (store != nullptr) {
    change(store->*shared);
  }
}

// Enrols before asking for the store, then publishes the upload wish and the callbacks before
// WantEvents, so that events requested here find their subscribers in place.
void Attach() {
  const bool first = Registry().Enrol();
  if (ResourceStore* store = Registry().Data()) {
    if (local().track_uploads) {
      ContributeUploads(*store, true);
    }
    ForEachList(store, [](const auto& mine, auto* shared) {
      for (auto callback : mine) {
        AddUnique(*shared, callback);
      }
    });
  }
  if (first) {
    host::LogMessage(host::kLogInfo, "ResourceUtil attached.");
  }
  WantEvents();
}

// Undoes Attach in reverse, taking the callbacks out before Withdraw so that no shared list keeps
// pointers into an add-on that may be unloaded. It asks the registry directly because the use
// count is already 0 and Store() would return null. The local wishes stay for the next attach.
void Detach() {
  if (ResourceStore* store = Registry().Data()) {
    if (local().track_uploads) {
      ContributeUploads(*store, false);
    }
    ForEachList(store, [](const auto& mine, auto* shared) {
      for (auto callback : mine) {
        RemoveAll(*shared, callback);
      }
    });
  }
  Registry().Withdraw();
}

}  // namespace

ResourceStore* SharedStore() {
  return Registry().Data();
}

void Use(uint32_t reason) {
  if (reason == utils::kAttach) {
    // Two attaches and one detach leave the count at 1 and the module attached.
    if (local().use_count++ == 0) {
      // A detach without an attach is ignored, since the unsigned count would wrap.
      Attach();
    }
  } else if (reason == utils::kDetach && local().use_count != 0) {
    if (--local().use_count == 0) {
      Detach();
    }
  }
}

void SetTrackUploads(bool enabled) {
  // Repeating the same wish must not reach the shared count, or one add-on would be counted twice.
  if (local().track_uploads == enabled) {
    return;
  }
  local().track_uploads = enabled;
  // While detached the wish is only remembered; Attach contributes it.
  if (local().use_count == 0) {
    return;
  }
  if (ResourceStore* store = Registry().Data()) {
    ContributeUploads(*store, enabled);
  }
  Registry().WantEvent<addon_event::update_texture_region, &OnUpdateTextureRegion>(enabled);
}

ResourceStore* Store() {
  return local().use_count != 0 ? Registry().Data() : nullptr;
}

float GetResourceTag(api::resource_view view) {
  api::resource resource{0};
  const bool live_view = FindResourceView(view, [&](const ResourceViewInfo& info) {
    if (!info.destroyed) {
      resource = info.resource;
    }
  });
  float tag = -1.0f;
  // `live_view` says only that a record was found. A destroyed view leaves the handle at 0, which
  // is what stops the lookup here. The second lookup starts after the first has ended, so the two
  // records are never held together.
  if (live_view && resource.handle != 0) {
    FindResource(resource, [&](const ResourceInfo& info) {
      if (!info.destroyed) {
        tag = info.tag;
      }
    });
  }
  return tag;
}

namespace {

// Modify also visits records marked destroyed, so `live` carries the real answer out. The result
// is false when detached, when the handle is unknown and when the record is destroyed; `write`
// does not run then.
template <class Writer>
bool ModifyLive(api::resource resource, Writer&& write) {
  ResourceStore* store = Store();
  bool live = false;
  if (store != nullptr) {
    store->resources.Modify(resource.handle, [&](ResourceInfo& info) {
      live = !info.destroyed;
      if (live) {
        write(info);
      }
    });
  }
  return live;
}

}  // namespace

// The tag lasts until the record is reset for a reused handle.
bool SetResourceTag(api::resource resource, float tag) {
  return ModifyLive(resource, [&](ResourceInfo& info) { info.tag = tag; });
}

bool MarkClone(api::resource resource) {
  return ModifyLive(resource, [](ResourceInfo& info) { info.is_clone = true; });
}

// The local list and the member pointer must name the same event, as they do in ForEachList;
// otherwise Detach would search the wrong shared list.
void SubscribeInitResource(ResourceCallback callback, bool enabled) {
  Subscribe(local().on_init_resource, &ResourceStore::on_init_resource, callback, enabled);
}
void SubscribeDestroyResource(ResourceCallback callback, bool enabled) {
  Subscribe(local().on_destroy_resource, &ResourceStore::on_destroy_resource, callback, enabled);
}
void SubscribeInitResourceView(ViewCallback callback, bool enabled) {
  Subscribe(local().on_init_resource_view, &ResourceStore::on_init_resource_view, callback,
            enabled);
}
void SubscribeDestroyResourceView(ViewCallback callback, bool enabled) {
  Subscribe(local().on_destroy_resource_view, &ResourceStore::on_destroy_resource_view, callback,
            enabled);
}
void SubscribeChanged(ChangeCallback callback, bool enabled) {
  Subscribe(local().on_change, &ResourceStore::on_change, callback, enabled);
}

}  // namespace luxara::utils::resource
