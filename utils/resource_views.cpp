// ResourceUtil's view records: views completed from the resource they show, kept in the
// resource's view set while they live.
#include <cstdint>

#include "utils/log_text.h"
#include "utils/resource.h"
#include "utils/resource_internal.h"

namespace luxara::utils::resource {
namespace {

namespace api = reshade::api;
using api::resource_view_type;

// For other device APIs CompleteViewDesc returns the description as it was given. That includes
// the value-initialised API that OnInitResourceView passes when it has no device.
bool CompletesViews(api::device_api device_api) {
  return device_api == api::device_api::d3d10 || device_api == api::device_api::d3d11 ||
         device_api == api::device_api::d3d12 || device_api == api::device_api::vulkan;
}

// The view type that shows the whole of a resource, or unknown for a resource of no known type.
resource_view_type WholeViewType(const api::resource_desc& resource) {
  // A 3D texture keeps its depth in this same field, so its case below ignores the flag.
  const bool layered = resource.texture.depth_or_layers > 1;
  switch (resource.type) {
    case api::resource_type::buffer:
      return resource_view_type::buffer;
    case api::resource_type::texture_1d:
      return layered ? resource_view_type::texture_1d_array : resource_view_type::texture_1d;
    case api::resource_type::texture_2d:
    case api::resource_type::surface:
      // Samples are tested before layers: 4 samples and 2 layers give the multisample array type,
      // 1 sample and 6 layers the plain 2D array.
      if (resource.texture.samples > 1) {
        return layered ? resource_view_type::texture_2d_multisample_array
                       : resource_view_type::texture_2d_multisample;
      }
      return layered ? resource_view_type::texture_2d_array : resource_view_type::texture_2d;
    case api::resource_type::texture_3d:
      return resource_view_type::texture_3d;
    case api::resource_type::unknown:
      break;
  }
  return resource_view_type::unknown;
}

// Tells CompleteViewDesc whether depth_or_layers may be used as a layer count.
bool IsArray(resource_view_type type) {
  return type == resource_view_type::texture_1d_array ||
         type == resource_view_type::texture_2d_array ||
         type == resource_view_type::texture_2d_multisample_array;
}

// The views that name no format of their own.
bool TakesNoFormat(resource_view_type type) {
  return type == resource_view_type::buffer || type == resource_view_type::acceleration_structure;
}

void LogViewMessage(int level, const char* message, api::resource_view view) {
  log_text::Log(level, "utils::resource::OnDestroyResourceView(", message,
                log_text::Handle(view.handle), ")");
}

}  // namespace

// Fills in only what the description leaves unknown, first the type with its range, then the
// format, which depends on the type just settled. A 2D texture with 1 sample, 6 layers and 0
// levels, viewed with no type, becomes a 2D array with the range {0, UINT32_MAX, 0, 6}.
api::resource_view_desc CompleteViewDesc(api::device_api device_api,
                                         const api::resource_desc& resource,
                                         const api::resource_view_desc& desc) {
  api::resource_view_desc completed = desc;
  if (!CompletesViews(device_api)) {
    return completed;
  }
  // A description that names its type keeps its own range; the range is replaced only together
  // with the type.
  if (completed.type == resource_view_type::unknown) {
    completed.type = WholeViewType(resource);
    if (completed.type == resource_view_type::buffer) {
      // Offset 0 and the largest size stand for the whole buffer.
      completed.buffer = {0, UINT64_MAX};
    } else if (completed.type != resource_view_type::unknown) {
      // A description without a level count means the whole chain.
      const uint32_t levels = resource.texture.levels != 0 ? resource.texture.levels : UINT32_MAX;
      // For a 3D texture the field is a depth, so the view still gets one layer.
      const uint32_t layers = IsArray(completed.type) ? resource.texture.depth_or_layers : 1;
      completed.texture = {0, levels, 0, layers};
    }
  }
  if (completed.format == api::format::unknown && completed.type != resource_view_type::unknown &&
      !TakesNoFormat(completed.type) && resource.type != api::resource_type::buffer) {
    completed.format = resource.texture.format;
  }
  return completed;
}

// Builds the record in full before storing it: the resource is looked up first, in a step that
// ends before the view's own entry is touched, so the two locks are not nested.
void OnInitResourceView(api::device* device, api::resource resource, api::resource_usage usage_type,
                        const api::resource_view_desc& desc, api::resource_view view) {
  ResourceStore* store = SharedStore();
  if (store == nullptr || view.handle == 0) {
    return;
  }
  ResourceViewInfo record;
  record.device = device;
  record.view = view;
  record.resource = resource;
  record.usage = usage_type;
  // Copies what the record needs from the resource and enters the view in its set in one step. The
  // record keeps its own copy of the description.
  const bool known = store->resources.Modify(resource.handle, [&](ResourceInfo& info) {
    record.resource_desc = info.desc;
    record.resource_is_swap_chain = info.is_swap_chain;
    record.resource_is_clone = info.is_clone;
    info.views.insert(view.handle);
  });
  // A resource the store does not know is described by the device instead; the swap chain and
  // clone flags then keep their initial values.
  if (!known && device != nullptr && resource.handle != 0) {
    record.resource_desc = api::GetResourceDesc(*device, resource);
  }
  const api::device_api device_api = device != nullptr ? device->get_api() : api::device_api{};
  record.desc = CompleteViewDesc(device_api, record.resource_desc, desc);

  bool replaced_live = false;
  api::resource previous{0};
  store->views.Upsert(view.handle, [&](ResourceViewInfo& info, bool inserted) {
    // An entry already marked destroyed is simply overwritten; only a live one counts as replaced.
    if (!inserted && !info.destroyed) {
      replaced_live = true;
      previous = info.resource;
    }
    info = record;
    // Runs after the assignment, so the callbacks get the completed description.
    CallEach(store->on_init_resource_view, info);
  });
  // A handle reused without a destroy leaves the resource it showed before.
  if (replaced_live && previous.handle != resource.handle) {
    store->resources.Modify(previous.handle,
                            [&](ResourceInfo& info) { info.views.erase(view.handle); });
  }
  // A new handle, or one reused after its destroy, does not raise on_change here.
  if (replaced_live) {
    CallEach(store->on_change);
  }
}

// Marks the record as destroyed rather than erasing it, which is how a second destroy of the same
// handle is told from an unknown handle.
void OnDestroyResourceView(api::device* device, api::resource_view view) {
  ResourceStore* store = SharedStore();
  if (store == nullptr || view.handle == 0) {
    return;
  }
  bool already_destroyed = false;
  api::resource resource{0};
  const bool found = store->views.Modify(view.handle, [&](ResourceViewInfo& info) {
    if (info.destroyed) {
      already_destroyed = true;
      return;
    }
    // The view may have been recorded without a device; the callbacks below then get the one
    // passed here.
    if (info.device == nullptr) {
      info.device = device;
    }
    // Copied out because the resource's set is updated after this step has ended.
    resource = info.resource;
    // Set before the callbacks run, so they see the view as destroyed.
    info.destroyed = true;
    CallEach(store->on_destroy_resource_view, info);
  });
  if (!found) {
    LogViewMessage(host::kLogError, "Resource view not found for handle: ", view);
    return;
  }
  if (already_destroyed) {
    LogViewMessage(host::kLogWarning, "Resource view already destroyed: ", view);
    return;
  }
  // Taken only after the view's lock is released: never two submap locks at once.
  store->resources.Modify(resource.handle,
                          [&](ResourceInfo& info) { info.views.erase(view.handle); });
  // Reached only by the first destroy of a known view, once its resource no longer lists it.
  CallEach(store->on_change);
}

}  // namespace luxara::utils::resource
