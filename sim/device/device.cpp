// The device's resources, views and samplers.
#include "sim/device/device.h"

#include <cstring>

#include "sim/device/device_log.h"
#include "sim/device/formats.h"

namespace luxara::sim {
namespace {

// Texels of a texture upload packed tightly, from rows and slices `data` lays out with pitches.
std::vector<std::byte> PackTexels(const api::subresource_data& data, const gpu::TextureDesc& desc) {
  // A pitch of zero means the source is packed already. For a 4 by 2 texture of 4-byte texels with
  // a row pitch of 256, the source rows start at 0 and 256 and the packed ones at 0 and 16.
  const size_t row = size_t{desc.extent.width} * gpu::BytesPerTexel(desc.format);
  const size_t row_pitch = data.row_pitch != 0 ? data.row_pitch : row;
  const size_t slice_pitch =
      data.slice_pitch != 0 ? data.slice_pitch : row_pitch * desc.extent.height;
  std::vector<std::byte> texels(row * desc.extent.height * desc.extent.depth);
  const auto* source = static_cast<const std::byte*>(data.data);
  for (uint32_t z = 0; z < desc.extent.depth; ++z) {
    for (uint32_t y = 0; y < desc.extent.height; ++y) {
      // Only the row's texel bytes are copied, so padding between source rows is dropped, and the
      // source's last row need not be padded to the full pitch.
      std::memcpy(texels.data() + (size_t{z} * desc.extent.height + y) * row,
                  source + z * slice_pitch + y * row_pitch, row);
    }
  }
  return texels;
}

// Translates the description for the compute core. On nullopt, `error` holds the reason, which
// create_resource logs; otherwise it is left alone.
std::optional<gpu::TextureDesc> GpuTextureDesc(const api::resource_desc& desc, std::string& error) {
  const std::optional<gpu::Format> format = GpuFormatOf(desc.texture.format);
  if (!format) {
    error = "format " + std::to_string(static_cast<uint32_t>(desc.texture.format)) +
            " is not simulated";
    return std::nullopt;
  }
  // Both 0 and 1 pass for levels and for samples.
  if (desc.texture.levels > 1 || desc.texture.samples > 1) {
    error = "textures have one level and one sample here";
    return std::nullopt;
  }
  gpu::TextureDesc result;
  result.format = *format;
  result.dimension = desc.type == api::resource_type::texture_3d ? gpu::TextureDimension::k3D
                                                                 : gpu::TextureDimension::k2D;
  // depth_or_layers is a depth only for 3D textures, so a 2D texture gets a depth of 1 whatever
  // the field holds.
  result.extent = {desc.texture.width, desc.texture.height,
                   desc.type == api::resource_type::texture_3d ? desc.texture.depth_or_layers : 1u};
  return result;
}

}  // namespace

// Returns the name of the usage that the resource lacks for `state`, ready for a log message, or
// null when the state is allowed. Only unordered-access and render-target states make demands
// here; others pass.
const char* MissingStateUsage(const api::resource_desc& desc, api::resource_usage state) {
  // True when the sets share at least one bit, so a state that combines several usages is still
  // tested for each demanding one.
  const auto has = [](api::resource_usage set, api::resource_usage bits) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(bits)) != 0;
  };
  // The present state is D3D12's common state, which every resource may be in.
  if (state == api::resource_usage::present || state == api::resource_usage::general) {
    return nullptr;
  }
  if (has(state, api::resource_usage::unordered_access) &&
      !has(desc.usage, api::resource_usage::unordered_access)) {
    return "unordered-access";
  }
  if (has(state, api::resource_usage::render_target) &&
      !has(desc.usage, api::resource_usage::render_target)) {
    return "render-target";
  }
  return nullptr;
}

// Adds the shader-read rule for textures, then applies the state rules. A texture made with
// unordered-access usage alone is refused a shader-resource view, while a buffer made the same way
// gets one.
const char* MissingViewUsage(const api::resource_desc& desc, api::resource_usage usage) {
  const auto has = [](api::resource_usage set, api::resource_usage bits) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(bits)) != 0;
  };
  // D3D12 lets a buffer be read by any shader; a texture's description says who may read it.
  if (desc.type != api::resource_type::buffer && has(usage, api::resource_usage::shader_resource) &&
      !has(desc.usage, api::resource_usage::shader_resource)) {
    return "shader-resource";
  }
  return MissingStateUsage(desc, usage);
}

// A device made this way has no compute context. Creating a sampler or resource on it fails in
// HasGpu, so the maps of those objects stay empty and the calls that look handles up in them never
// reach gpu_.
Device::Device(reshade::api::device_api api) : api_(api), heap_handle_(NextHandle()) {}

// The context is borrowed, not owned. It must outlive the device, whose destructor still destroys
// objects through it.
Device::Device(gpu::ComputeContext& gpu, reshade::api::device_api api)
    : api_(api), gpu_(&gpu), heap_handle_(NextHandle()) {}

// Releases the GPU objects that were never destroyed explicitly. Views and descriptor tables need
// no step of their own, since they hold handles and descriptions rather than GPU objects.
Device::~Device() {
  if (gpu_ == nullptr) {
    return;
  }
  for (auto& [handle, record] : pipelines_) {
    gpu_->Destroy(record.program);
  }
  for (auto& [handle, record] : layouts_) {
    // Static samplers belong to their layout and are not in samplers_, so they are destroyed here
    // and not by the loop below.
    for (auto& [binding, sampler] : record->static_samplers) {
      gpu_->Destroy(sampler);
    }
  }
  for (auto& [handle, sampler] : samplers_) {
    gpu_->Destroy(sampler);
  }
  for (auto& [handle, record] : resources_) {
    std::visit([&](auto object) { gpu_->Destroy(object); }, record.object);
  }
}

// The caller's method name goes into the log line, so the message tells which call needed the GPU.
bool Device::HasGpu(const char* method) const {
  if (gpu_ == nullptr) {
    DeviceLog(1, std::string("device::") + method + ": this device has no GPU");
    return false;
  }
  return true;
}

// The usage is not considered: a format counts as supported exactly when it has a compute-core
// counterpart, the same lookup that texture creation relies on.
bool Device::check_format_support(api::format format, api::resource_usage) const {
  return GpuFormatOf(format).has_value();
}

bool Device::create_sampler(const api::sampler_desc& desc, api::sampler* out) {
  *out = {0};
  if (!HasGpu("create_sampler")) {
    return false;
  }
  try {
    // The sampler is created before the lock is taken, so mutex_ guards only the handle and the
    // map entry. If creation throws, neither exists yet and `out` keeps its null handle.
    const gpu::Sampler sampler = gpu_->CreateSampler(GpuSamplerDescOf(desc));
    const std::lock_guard lock(mutex_);
    out->handle = NextHandle();
    samplers_.emplace(out->handle, sampler);
    return true;
  } catch (const gpu::GpuError& error) {
    DeviceLog(1, std::string("device::create_sampler: ") + error.what());
    return false;
  }
}

// An unknown or already destroyed handle is ignored. The GPU object goes first because erasing the
// entry invalidates `found`.
void Device::destroy_sampler(api::sampler sampler) {
  const std::lock_guard lock(mutex_);
  const auto found = samplers_.find(sampler.handle);
  if (found != samplers_.end()) {
    gpu_->Destroy(found->second);
    samplers_.erase(found);
  }
}

bool Device::create_resource(const api::resource_desc& desc,
                             const api::subresource_data* initial_data,
                             api::resource_usage initial_state, api::resource* out,
                             void** shared_handle) {
  *out = {0};
  // No shared handle is ever produced, so a caller that asks for one gets null.
  if (shared_handle != nullptr) {
    *shared_handle = nullptr;
  }
  if (!HasGpu("create_resource")) {
    return false;
  }
  // The record is completed, contents included, before it is given a handle. Other calls therefore
  // cannot find a half-made resource, and each failure returns with `out` still null.
  ResourceRecord record;
  record.desc = desc;
  // The first barrier on the resource must name this state as its old one, or Transition refuses
  // it.
  record.state = initial_state;
  std::string error;
  try {
    if (desc.type == api::resource_type::buffer) {
      const gpu::Buffer buffer = gpu_->CreateBuffer(desc.buffer.size);
      record.object = buffer;
      if (initial_data != nullptr && initial_data->data != nullptr) {
        // The whole buffer is filled, so the initial data must span desc.buffer.size bytes. The
        // pitches mean nothing for a buffer and are not read.
        gpu_->Upload(
            buffer, std::span(static_cast<const std::byte*>(initial_data->data), desc.buffer.size));
      }
    } else if (desc.type == api::resource_type::texture_2d ||
               desc.type == api::resource_type::texture_3d) {
      const std::optional<gpu::TextureDesc> texture_desc = GpuTextureDesc(desc, error);
      if (!texture_desc) {
        DeviceLog(1, "device::create_resource: " + error);
        return false;
      }
      const gpu::Texture texture = gpu_->CreateTexture(*texture_desc);
      record.object = texture;
      if (initial_data != nullptr && initial_data->data != nullptr) {
        // The upload takes tightly packed texels, whereas the caller's rows and slices may be
        // padded, hence the repacking.
        gpu_->Upload(texture, PackTexels(*initial_data, *texture_desc));
      }
    } else {
      // Other resource types, 1D textures among them, are refused here before any GPU object is
      // made.
      DeviceLog(1, "device::create_resource: resource type " +
                       std::to_string(static_cast<uint32_t>(desc.type)) + " is not simulated");
      return false;
    }
  } catch (const gpu::GpuError& gpu_error) {
    DeviceLog(1, std::string("device::create_resource: ") + gpu_error.what());
    return false;
  }
  const std::lock_guard lock(mutex_);
  out->handle = NextHandle();
  resources_.emplace(out->handle, std::move(record));
  return true;
}

void Device::destroy_resource(api::resource resource) {
  const std::lock_guard lock(mutex_);
  const auto found = resources_.find(resource.handle);
  if (found != resources_.end()) {
    // The variant holds a buffer or a texture, and the visit picks the matching Destroy. Views of
    // the resource stay in views_ until they are destroyed themselves, but no longer resolve.
    std::visit([&](auto object) { gpu_->Destroy(object); }, found->second.object);
    resources_.erase(found);
  }
}

api::resource_desc* Device::get_resource_desc(api::resource_desc* result,
                                              api::resource resource) const {
  const std::lock_guard lock(mutex_);
  const auto found = resources_.find(resource.handle);
  *result = found != resources_.end() ? found->second.desc : api::resource_desc{};
  return result;
}

// The resource must exist already and its usage must permit the view. A refusal leaves `out` null
// and adds no record.
bool Device::create_resource_view(api::resource resource, api::resource_usage usage,
                                  const api::resource_view_desc& desc, api::resource_view* out) {
  const std::lock_guard lock(mutex_);
  *out = {0};
  const auto found = resources_.find(resource.handle);
  if (found == resources_.end()) {
    DeviceLog(1, "device::create_resource_view: unknown resource");
    return false;
  }
  if (const char* missing = MissingViewUsage(found->second.desc, usage)) {
    DeviceLog(1, std::string("device::create_resource_view: the resource was made without ") +
                     missing + " usage");
    return false;
  }
  out->handle = NextHandle();
  // The view keeps the resource's handle, not its GPU object, and does not keep the resource
  // alive.
  views_.emplace(out->handle, ViewRecord{resource, usage, desc});
  return true;
}

void Device::destroy_resource_view(api::resource_view view) {
  const std::lock_guard lock(mutex_);
  views_.erase(view.handle);
}

// A view's resource is reported even after that resource was destroyed, because the handle comes
// from the view's own record.
api::resource* Device::get_resource_from_view(api::resource* result,
                                              api::resource_view view) const {
  const std::lock_guard lock(mutex_);
  const auto found = views_.find(view.handle);
  *result = found != views_.end() ? found->second.resource : api::resource{0};
  return result;
}

api::resource_view_desc* Device::get_resource_view_desc(api::resource_view_desc* result,
                                                        api::resource_view view) const {
  const std::lock_guard lock(mutex_);
  const auto found = views_.find(view.handle);
  *result = found != views_.end() ? found->second.desc : api::resource_view_desc{};
  return result;
}

// Maps by keeping a host copy of the whole buffer and handing out a pointer into it. Writes
// through that pointer reach the GPU only when unmap_buffer_region uploads the copy, so until then
// the GPU buffer holds the old contents.
bool Device::map_buffer_region(api::resource resource, uint64_t offset, uint64_t size,
                               api::map_access access, void** data) {
  *data = nullptr;
  const std::lock_guard lock(mutex_);
  const auto found = resources_.find(resource.handle);
  // A second map is refused because it would replace the host copy and leave the first caller's
  // pointer dangling.
  if (found == resources_.end() || !std::holds_alternative<gpu::Buffer>(found->second.object) ||
      found->second.is_mapped) {
    DeviceLog(1, "device::map_buffer_region: not a buffer, or mapped already");
    return false;
  }
  ResourceRecord& record = found->second;
  const uint64_t total = record.desc.buffer.size;
  // A size of all ones means up to the end: offset 64 in a 256-byte buffer gives 192. The min
  // keeps the subtraction from wrapping when offset exceeds the size; the check below then refuses
  // the call.
  const uint64_t length = size == ~uint64_t{0} ? total - std::min(offset, total) : size;
  // Comparing against the remaining bytes avoids adding offset and length, a sum that could
  // overflow. Offset equal to the size passes only with length 0.
  if (offset > total || length > total - offset) {
    DeviceLog(1, "device::map_buffer_region: the region lies outside the buffer");
    return false;
  }
  // A written region keeps what the buffer held around it: read first unless all is replaced.
  record.mapped = access == api::map_access::write_discard
                      ? std::vector<std::byte>(total)
                      : gpu_->Readback(std::get<gpu::Buffer>(record.object));
  record.map_offset = offset;
  record.is_mapped = true;
  *data = record.mapped.data() + offset;
  return true;
}

// Copies through host memory while holding mutex_. CommandList gives this its place among the
// dispatches, so the bytes read are those that earlier commands left.
bool Device::CopyBufferRegion(api::resource source, uint64_t source_offset, api::resource dest,
                              uint64_t dest_offset, uint64_t size) {
  const std::lock_guard lock(mutex_);
  const auto from = resources_.find(source.handle);
  const auto to = resources_.find(dest.handle);
  if (from == resources_.end() || to == resources_.end() ||
      !std::holds_alternative<gpu::Buffer>(from->second.object) ||
      !std::holds_alternative<gpu::Buffer>(to->second.object)) {
    DeviceLog(1, "command_list::copy_buffer_region: not two buffers");
    return false;
  }
  const uint64_t from_size = from->second.desc.buffer.size;
  const uint64_t to_size = to->second.desc.buffer.size;
  // Each offset is checked before it is subtracted, so neither difference can wrap. Copying 20
  // bytes from offset 90 of a 100-byte buffer is refused, since only 10 remain.
  if (source_offset > from_size || size > from_size - source_offset || dest_offset > to_size ||
      size > to_size - dest_offset) {
    DeviceLog(1, "command_list::copy_buffer_region: the region lies outside a buffer");
    return false;
  }
  try {
    // The whole source is read back before the upload begins, so source and destination may be the
    // same buffer, even with overlapping regions.
    const std::vector<std::byte> bytes = gpu_->Readback(std::get<gpu::Buffer>(from->second.object));
    gpu_->Upload(std::get<gpu::Buffer>(to->second.object),
                 std::span(bytes).subspan(source_offset, size), dest_offset);
  } catch (const gpu::GpuError& error) {
    DeviceLog(1, std::string("command_list::copy_buffer_region: ") + error.what());
    return false;
  }
  return true;
}

// Checks and updates the tracked state only; no GPU work happens here. Whether the new state suits
// the resource's usage is the concern of MissingStateUsage, not of this method.
bool Device::Transition(api::resource resource, api::resource_usage from, api::resource_usage to) {
  const std::lock_guard lock(mutex_);
  const auto found = resources_.find(resource.handle);
  if (found == resources_.end()) {
    DeviceLog(1, "command_list::barrier: unknown resource");
    return false;
  }
  // The states must match exactly: naming just one bit of a combined state is refused. A refusal
  // leaves the tracked state as it was, so later barriers are judged against the old one.
  if (found->second.state != from) {
    DeviceLog(1, "command_list::barrier: the resource is in state " +
                     std::to_string(static_cast<uint32_t>(found->second.state)) + ", not in " +
                     std::to_string(static_cast<uint32_t>(from)));
    return false;
  }
  found->second.state = to;
  return true;
}

// Copies whole resources only, and refuses a copy onto itself along with unknown handles.
bool Device::CopyResource(api::resource source, api::resource dest) {
  const std::lock_guard lock(mutex_);
  const auto from = resources_.find(source.handle);
  const auto to = resources_.find(dest.handle);
  if (from == resources_.end() || to == resources_.end() || source.handle == dest.handle) {
    DeviceLog(1, "command_list::copy_resource: not two resources");
    return false;
  }
  const api::resource_desc& a = from->second.desc;
  const api::resource_desc& b = to->second.desc;
  // The types are compared first because they decide which part of the description, buffer or
  // texture, is meaningful. Levels and samples need no comparison, as create_resource admits only
  // one of each.
  const bool same =
      a.type == b.type &&
      (a.type == api::resource_type::buffer
           ? a.buffer.size == b.buffer.size
           : a.texture.width == b.texture.width && a.texture.height == b.texture.height &&
                 a.texture.depth_or_layers == b.texture.depth_or_layers &&
                 a.texture.format == b.texture.format);
  if (!same) {
    DeviceLog(1, "command_list::copy_resource: the resources differ in type, size or format");
    return false;
  }
  try {
    // The equal types checked above ensure that the destination holds the same kind of object, so
    // the std::get on it cannot throw. Buffers pass through host memory, while textures are copied
    // by the compute core.
    if (const auto* buffer = std::get_if<gpu::Buffer>(&from->second.object)) {
      gpu_->Upload(std::get<gpu::Buffer>(to->second.object), gpu_->Readback(*buffer));
    } else {
      gpu_->Copy(std::get<gpu::Texture>(from->second.object),
                 std::get<gpu::Texture>(to->second.object));
    }
  } catch (const gpu::GpuError& error) {
    DeviceLog(1, std::string("command_list::copy_resource: ") + error.what());
    return false;
  }
  return true;
}

// Does nothing for a resource that is unknown or not mapped, so a stray unmap is harmless.
void Device::unmap_buffer_region(api::resource resource) {
  const std::lock_guard lock(mutex_);
  const auto found = resources_.find(resource.handle);
  if (found == resources_.end() || !found->second.is_mapped) {
    return;
  }
  ResourceRecord& record = found->second;
  // Uploads the entire host copy, not just the mapped region. That is why mapping reads the old
  // contents first; after write_discard, bytes the caller left unwritten become zero.
  gpu_->Upload(std::get<gpu::Buffer>(record.object), record.mapped);
  record.mapped.clear();
  record.is_mapped = false;
}

// Writes straight to the buffer with no host copy between, and reports failures only in the log,
// since the method returns nothing.
void Device::update_buffer_region(const void* data, api::resource resource, uint64_t offset,
                                  uint64_t size) {
  const std::lock_guard lock(mutex_);
  const auto found = resources_.find(resource.handle);
  if (found == resources_.end() || !std::holds_alternative<gpu::Buffer>(found->second.object)) {
    DeviceLog(1, "device::update_buffer_region: not a buffer");
    return;
  }
  try {
    gpu_->Upload(std::get<gpu::Buffer>(found->second.object),
                 std::span(static_cast<const std::byte*>(data), size), offset);
  } catch (const gpu::GpuError& error) {
    DeviceLog(1, std::string("device::update_buffer_region: ") + error.what());
  }
}

void Device::update_texture_region(const api::subresource_data& data, api::resource resource,
                                   uint32_t subresource, const api::subresource_box* box) {
  // TextureOf takes and releases mutex_ itself, so the upload below runs without the lock. Unknown
  // handles and buffers both come back empty and are refused with the unsupported regions.
  const std::optional<gpu::Texture> texture = TextureOf(resource);
  if (!texture || subresource != 0 || box != nullptr) {
    DeviceLog(1, "device::update_texture_region: whole textures of one level only");
    return;
  }
  try {
    // The extent and format come from the compute core's own description, so `data` must cover the
    // full texture in that format.
    gpu_->Upload(*texture, PackTexels(data, gpu_->DescOf(*texture)));
  } catch (const gpu::GpuError& error) {
    DeviceLog(1, std::string("device::update_texture_region: ") + error.what());
  }
}

uint64_t Device::get_resource_view_gpu_address(api::resource_view view) const {
  // A stand-in for a GPU virtual address: unique per resource, offset by the view's start.
  const std::lock_guard lock(mutex_);
  const auto found = views_.find(view.handle);
  // Only buffer views have an address; texture views and unknown handles give 0.
  if (found == views_.end() || found->second.desc.type != api::resource_view_type::buffer) {
    return 0;
  }
  // The shift gives each handle a 16 MiB span of its own: handle 3 with a view offset of 256
  // yields 0x3000100. Two views of one buffer thus differ by exactly the difference of their
  // offsets.
  return (found->second.resource.handle << 24) + found->second.desc.buffer.offset;
}

// Counts live records of every kind. Static samplers are not counted apart from the layout that
// owns them, and a view still counts after its resource is gone.
size_t Device::ObjectCount() const {
  const std::lock_guard lock(mutex_);
  return resources_.size() + views_.size() + samplers_.size() + layouts_.size() +
         pipelines_.size() + tables_.size();
}

// Returns the texture's GPU handle by value, usable after the lock is released. It does not keep
// the texture alive, so the resource must not be destroyed while the result is in use.
std::optional<gpu::Texture> Device::TextureOf(api::resource resource) const {
  const std::lock_guard lock(mutex_);
  const auto found = resources_.find(resource.handle);
  if (found == resources_.end() || !std::holds_alternative<gpu::Texture>(found->second.object)) {
    return std::nullopt;
  }
  return std::get<gpu::Texture>(found->second.object);
}

}  // namespace luxara::sim
