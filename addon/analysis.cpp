#include "addon/analysis.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "addon/injection.h"
#include "generated/injection_register.h"
#include "host/binding.h"
#include "platform/platform.h"
#include "shaders/embedded.h"
#include "utils/shared_floats.h"

namespace luxara::starbolt::analysis {

float viewSetting = 0.0f;

namespace {

namespace api = reshade::api;

// Presents between recording a slot and reading it back; the ring has one slot more.
constexpr uint64_t kReadbackDelay = 2;
constexpr size_t kRingSize = kReadbackDelay + 1;
// The words each reduction starts from zero: the histogram and the cursor's pixel.
constexpr uint64_t kClearedBytes = (kHistogramBins + kCursorWords) * sizeof(uint32_t);

enum Param : uint32_t { kFrameParam = 0, kDrawnParam = 1, kFiguresParam = 2, kParamsParam = 3 };
constexpr uint32_t kParamCount = 4;

// A readback buffer the reduction's figures are copied into.
struct RingSlot {
  api::resource buffer{0};
  bool pending = false;
  uint64_t frame = 0;
};

// Everything made on the game's device for its swap chain.
struct Objects {
  api::device* device = nullptr;
  api::swapchain* swapchain = nullptr;
  api::pipeline_layout layout{0};
  api::pipeline reduce{0};
  api::pipeline view{0};
  // The reduction writes into `figures` on the GPU; `cleared` holds the zeros its bins and
  // cursor words start each frame from.
  api::resource figures{0};
  api::resource_view figures_view{0};
  api::resource cleared{0};
  // The programs never touch the back buffer, whose usage a game chooses (a Direct3D 12 swap
  // chain's allows neither a shader's write nor, always, its read): each present copies it into
  // `frame`, which they read, and the view is drawn into `drawn` and copied back.
  api::resource frame{0};
  api::resource_view frame_view{0};
  api::resource drawn{0};
  api::resource_view drawn_view{0};
  std::array<RingSlot, kRingSize> ring{};
  uint32_t width = 0;
  uint32_t height = 0;
  api::format format = api::format::unknown;
  Encoding encoding = Encoding::kPq;
};

// What the analysis keeps between presents, on the heap from attach to detach rather than in
// statics: held in statics (the lock among them), each load and unload of the DLL under Wine
// committed about 4 KB more, measured by the Windows soak check.
struct Shared {
  platform::RwLock mutex;
  Objects objects;                // under mutex
  std::optional<Figures> latest;  // under mutex
  std::string unavailable;        // under mutex
  uint64_t presents = 0;          // under mutex
};
Shared* shared = nullptr;
std::atomic<bool> sectionShown{false};
// Where the overlay saw the cursor, in back-buffer pixels packed as x << 32 | y; kNoCursorAt
// when it is not over the frame.
constexpr uint64_t kNoCursorAt = ~uint64_t{0};
std::atomic<uint64_t> cursorAt{kNoCursorAt};

void LogLine(const std::string& text) {
  host::LogMessage(2, ("HDR Analysis: " + text).c_str());
}

void DestroyObjects() {
  Objects& o = shared->objects;
  if (o.device != nullptr) {
    for (RingSlot& slot : o.ring) {
      if (slot.buffer.handle != 0) {
        o.device->destroy_resource(slot.buffer);
      }
    }
    for (const api::resource_view view : {o.figures_view, o.frame_view, o.drawn_view}) {
      if (view.handle != 0) {
        o.device->destroy_resource_view(view);
      }
    }
    for (const api::resource resource : {o.figures, o.cleared, o.frame, o.drawn}) {
      if (resource.handle != 0) {
        o.device->destroy_resource(resource);
      }
    }
    if (o.view.handle != 0) {
      o.device->destroy_pipeline(o.view);
    }
    if (o.reduce.handle != 0) {
      o.device->destroy_pipeline(o.reduce);
    }
    if (o.layout.handle != 0) {
      o.device->destroy_pipeline_layout(o.layout);
    }
  }
  o = Objects{};
}

// One pushed descriptor at register `index` of its class.
api::pipeline_layout_param PushedDescriptor(uint32_t index, api::descriptor_type type) {
  api::pipeline_layout_param param{};
  param.type = api::pipeline_layout_param_type::push_descriptors;
  param.push_descriptors = {index, index, 0, 1, api::shader_stage::all_compute, 1, type};
  return param;
}

// t0: the frame; u0: the drawn view; u1: the figures; then the root constants.
bool CreateLayout(Objects& o) {
  api::pipeline_layout_param params[kParamCount]{};
  params[kFrameParam] = PushedDescriptor(0, api::descriptor_type::texture_shader_resource_view);
  params[kDrawnParam] = PushedDescriptor(0, api::descriptor_type::texture_unordered_access_view);
  params[kFiguresParam] = PushedDescriptor(1, api::descriptor_type::buffer_unordered_access_view);
  params[kParamsParam].type = api::pipeline_layout_param_type::push_constants;
  params[kParamsParam].push_constants = {0, LUXARA_INJECTION_REGISTER, LUXARA_INJECTION_SPACE,
                                         sizeof(Params) / 4, api::shader_stage::all_compute};
  return o.device->create_pipeline_layout(kParamCount, params, &o.layout);
}

bool CreateProgram(Objects& o, const char* name, api::pipeline& out) {
  const shaders::EmbeddedProgram* program = shaders::FindAddonProgram(name);
  if (program == nullptr) {
    return false;
  }
  const api::shader_desc shader{program->bytes, program->size, "main", 0, nullptr, nullptr};
  // The host only reads the description through this pointer.
  api::pipeline_subobject subobject{api::pipeline_subobject_type::compute_shader, 1,
                                    const_cast<api::shader_desc*>(&shader)};
  return o.device->create_pipeline(o.layout, 1, &subobject, &out);
}

// A buffer of zeros, made in `state`.
bool CreateBuffer(Objects& o, uint64_t size, api::memory_heap heap, api::resource_usage usage,
                  api::resource_usage state, api::resource& out) {
  api::resource_desc desc{};
  desc.type = api::resource_type::buffer;
  desc.buffer.size = size;
  desc.heap = heap;
  desc.usage = usage;
  const std::vector<uint8_t> zeros(size, 0);
  const api::subresource_data initial{const_cast<uint8_t*>(zeros.data()), 0, 0};
  return o.device->create_resource(desc, &initial, state, &out, nullptr);
}

// The GPU buffer the reduction writes, its zeros, and the readback ring: a buffer that a shader
// writes cannot be read by the CPU on Direct3D 12, so each frame's figures are copied out.
bool CreateRing(Objects& o) {
  const uint64_t size = FiguresBufferBytes(o.width, o.height);
  const auto usage = static_cast<api::resource_usage>(
      static_cast<uint32_t>(api::resource_usage::unordered_access) |
      static_cast<uint32_t>(api::resource_usage::copy_source) |
      static_cast<uint32_t>(api::resource_usage::copy_dest));
  // The figures buffer rests in copy_source between frames, as Record leaves it.
  const api::resource_usage copy_source = api::resource_usage::copy_source;
  if (!CreateBuffer(o, size, api::memory_heap::gpu_only, usage, copy_source, o.figures) ||
      !CreateBuffer(o, kClearedBytes, api::memory_heap::gpu_only, copy_source, copy_source,
                    o.cleared)) {
    return false;
  }
  api::resource_view_desc view{};
  view.type = api::resource_view_type::buffer;
  view.buffer = {0, ~uint64_t{0}};
  if (!o.device->create_resource_view(o.figures, api::resource_usage::unordered_access, view,
                                      &o.figures_view)) {
    return false;
  }
  for (RingSlot& slot : o.ring) {
    if (!CreateBuffer(o, size, api::memory_heap::gpu_to_cpu, api::resource_usage::copy_dest,
                      api::resource_usage::copy_dest, slot.buffer)) {
      return false;
    }
  }
  return true;
}

// A texture of the back buffer's size and format with one view of `view_usage`, resting in
// `state`: copies to and from the back buffer need the same format.
bool CreateFrameTexture(Objects& o, api::resource_usage usage, api::resource_usage view_usage,
                        api::resource_usage state, api::resource& texture,
                        api::resource_view& view) {
  api::resource_desc desc{};
  desc.type = api::resource_type::texture_2d;
  desc.texture = {o.width, o.height, 1, 1, o.format, 1};
  desc.heap = api::memory_heap::gpu_only;
  desc.usage = usage;
  if (!o.device->create_resource(desc, nullptr, state, &texture, nullptr)) {
    return false;
  }
  api::resource_view_desc view_desc{};
  view_desc.type = api::resource_view_type::texture_2d;
  view_desc.format = o.format;
  view_desc.texture = {0, 1, 0, 1};
  return o.device->create_resource_view(texture, view_usage, view_desc, &view);
}

bool CreateFrameTextures(Objects& o) {
  const auto both = [](api::resource_usage a, api::resource_usage b) {
    return static_cast<api::resource_usage>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
  };
  const api::resource_usage read = api::resource_usage::shader_resource;
  const api::resource_usage write = api::resource_usage::unordered_access;
  return CreateFrameTexture(o, both(read, api::resource_usage::copy_dest), read, read, o.frame,
                            o.frame_view) &&
         CreateFrameTexture(o, both(write, api::resource_usage::copy_source), write,
                            api::resource_usage::copy_source, o.drawn, o.drawn_view);
}

// Empty on success, else why the analysis cannot run on this swap chain.
std::string CreateObjects(api::swapchain* swapchain) {
  Objects& o = shared->objects;
  o.swapchain = swapchain;
  o.device = swapchain->get_device();
  if (o.device->get_api() != api::device_api::d3d12) {
    return "the game's device is not Direct3D 12";
  }
  const api::resource_desc desc =
      api::GetResourceDesc(*o.device, api::GetBackBuffer(*swapchain, 0));
  const std::optional<Encoding> encoding =
      EncodingOf(swapchain->get_color_space(), desc.texture.format);
  if (!encoding) {
    return "a back buffer of format " + std::to_string(static_cast<uint32_t>(desc.texture.format)) +
           " in colour space " +
           std::to_string(static_cast<uint32_t>(swapchain->get_color_space())) + " cannot be read";
  }
  o.format = desc.texture.format;
  o.encoding = *encoding;
  o.width = desc.texture.width;
  o.height = desc.texture.height;
  if (!CreateLayout(o) || !CreateProgram(o, "AnalysisReduceProgram", o.reduce) ||
      !CreateProgram(o, "AnalysisViewProgram", o.view)) {
    return "the device refused the analysis programs";
  }
  if (!CreateRing(o) || !CreateFrameTextures(o)) {
    return "the device refused the analysis buffers or textures";
  }
  return {};
}

// Reads a slot back and keeps its figures when they are the newest. Under mutex.
void Consume(RingSlot& slot) {
  Objects& o = shared->objects;
  void* data = nullptr;
  if (!o.device->map_buffer_region(slot.buffer, 0, ~uint64_t{0}, api::map_access::read_only,
                                   &data)) {
    return;
  }
  Figures figures = SumFigures(static_cast<const uint32_t*>(data), o.width, o.height);
  figures.frame = slot.frame;
  o.device->unmap_buffer_region(slot.buffer);
  slot.pending = false;
  if (!shared->latest || shared->latest->frame < figures.frame) {
    shared->latest = figures;
  }
}

void Transition(api::command_list& list, api::resource resource, api::resource_usage from,
                api::resource_usage to) {
  list.barrier(1, &resource, &from, &to);
}

// The figures of the frame in `frame` into `slot`'s readback buffer.
void RecordReduction(api::command_list& list, const Params& params, RingSlot& slot) {
  Objects& o = shared->objects;
  const api::resource_usage uav = api::resource_usage::unordered_access;
  const api::resource_usage copy_dest = api::resource_usage::copy_dest;
  const api::resource_usage copy_source = api::resource_usage::copy_source;
  Transition(list, o.figures, copy_source, copy_dest);
  list.copy_buffer_region(o.cleared, 0, o.figures, 0, kClearedBytes);
  Transition(list, o.figures, copy_dest, uav);
  const api::descriptor_table_update figures{
      {0}, 0, 0, 1, api::descriptor_type::buffer_unordered_access_view, &o.figures_view};
  list.bind_pipeline(api::pipeline_stage::compute_shader, o.reduce);
  list.push_descriptors(api::shader_stage::all_compute, o.layout, kFiguresParam, figures);
  list.push_constants(api::shader_stage::all_compute, o.layout, kParamsParam, 0, sizeof(Params) / 4,
                      &params);
  list.dispatch(ReduceDispatchGroups(o.width), ReduceDispatchGroups(o.height), 1);
  Transition(list, o.figures, uav, copy_source);
  list.copy_buffer_region(o.figures, 0, slot.buffer, 0, FiguresBufferBytes(o.width, o.height));
}

// The view of the frame in `frame` drawn into `drawn`, left ready to be copied.
void RecordView(api::command_list& list, const Params& params) {
  Objects& o = shared->objects;
  const api::resource_usage uav = api::resource_usage::unordered_access;
  const api::resource_usage copy_source = api::resource_usage::copy_source;
  Transition(list, o.drawn, copy_source, uav);
  const api::descriptor_table_update drawn{
      {0}, 0, 0, 1, api::descriptor_type::texture_unordered_access_view, &o.drawn_view};
  list.bind_pipeline(api::pipeline_stage::compute_shader, o.view);
  list.push_descriptors(api::shader_stage::all_compute, o.layout, kDrawnParam, drawn);
  list.push_constants(api::shader_stage::all_compute, o.layout, kParamsParam, 0, sizeof(Params) / 4,
                      &params);
  list.dispatch((o.width + kViewGroupSize - 1) / kViewGroupSize,
                (o.height + kViewGroupSize - 1) / kViewGroupSize, 1);
  Transition(list, o.drawn, uav, copy_source);
}

// The back buffer copied into `frame`, reduced and drawn there, and the view copied back: the
// back buffer itself is only ever a copy's source or destination, which any resource allows.
void Record(api::command_list& list, const Params& params, api::resource back_buffer,
            RingSlot* slot, bool draw_view) {
  Objects& o = shared->objects;
  const api::resource_usage present = api::resource_usage::present;
  const api::resource_usage read = api::resource_usage::shader_resource;
  const api::resource_usage copy_dest = api::resource_usage::copy_dest;
  const api::resource_usage copy_source = api::resource_usage::copy_source;
  Transition(list, back_buffer, present, copy_source);
  Transition(list, o.frame, read, copy_dest);
  list.copy_resource(back_buffer, o.frame);
  Transition(list, o.frame, copy_dest, read);
  const api::descriptor_table_update frame{
      {0}, 0, 0, 1, api::descriptor_type::texture_shader_resource_view, &o.frame_view};
  list.push_descriptors(api::shader_stage::all_compute, o.layout, kFrameParam, frame);
  if (slot != nullptr) {
    RecordReduction(list, params, *slot);
  }
  if (draw_view) {
    RecordView(list, params);
    Transition(list, back_buffer, copy_source, copy_dest);
    list.copy_resource(o.drawn, back_buffer);
    Transition(list, back_buffer, copy_dest, present);
  } else {
    Transition(list, back_buffer, copy_source, present);
  }
}

// The back-buffer pixel under the cursor, kNoCursor for both when there is none.
std::pair<uint32_t, uint32_t> CursorPixel(const Objects& o) {
  const uint64_t at = cursorAt.load(std::memory_order_relaxed);
  const auto x = static_cast<uint32_t>(at >> 32);
  const auto y = static_cast<uint32_t>(at);
  if (at == kNoCursorAt || x >= o.width || y >= o.height) {
    return {kNoCursor, kNoCursor};
  }
  return {x, y};
}

View CurrentView() {
  const float value = viewSetting;
  return value >= 1.0f && value <= 2.0f ? static_cast<View>(static_cast<uint32_t>(value))
                                        : View::kOff;
}

}  // namespace

void OnInitSwapchain(api::swapchain* swapchain, bool /*resize*/) {
  // A swap chain without back buffers presents nothing the analysis could read or draw into.
  if (shared == nullptr || swapchain->get_back_buffer_count() == 0) {
    return;
  }
  const platform::ExclusiveLock lock(shared->mutex);
  // A swap chain the programs cannot read leaves the analysis of a readable one running.
  const Objects kept = shared->objects;
  shared->objects = Objects{};
  const std::string reason = CreateObjects(swapchain);
  if (reason.empty()) {
    const Objects made = shared->objects;
    shared->objects = kept;
    DestroyObjects();
    shared->objects = made;
    shared->latest.reset();
    shared->unavailable.clear();
    return;
  }
  LogLine(reason + "; the analysis is off for this swap chain");
  DestroyObjects();
  shared->objects = kept;
  if (shared->objects.device == nullptr) {
    shared->unavailable = reason;
  }
}

void OnDestroySwapchain(api::swapchain* swapchain, bool /*resize*/) {
  if (shared == nullptr) {
    return;
  }
  const platform::ExclusiveLock lock(shared->mutex);
  if (shared->objects.swapchain == swapchain) {
    DestroyObjects();
  }
}

void OnPresent(api::command_queue* queue, api::swapchain* swapchain, const api::rect*,
               const api::rect*, uint32_t, const api::rect*) {
  const bool shown = sectionShown.exchange(false, std::memory_order_relaxed);
  const View view = CurrentView();
  if (shared == nullptr || (!shown && view == View::kOff)) {
    return;
  }
  const platform::ExclusiveLock lock(shared->mutex);
  Objects& o = shared->objects;
  // A game that switched its output since the swap chain was made leaves the programs a back
  // buffer in an encoding they were not set up for.
  if (o.device == nullptr || o.swapchain != swapchain ||
      EncodingOf(swapchain->get_color_space(), o.format) != o.encoding) {
    return;
  }
  const uint64_t frame = ++shared->presents;
  for (RingSlot& slot : o.ring) {
    if (slot.pending && slot.frame + kReadbackDelay <= frame) {
      Consume(slot);
    }
  }
  // The figures are only read while the section shows them; the view needs none. The slot this
  // frame reuses was recorded at least kRingSize frames ago, so the loop above has read it.
  RingSlot* slot = shown ? &o.ring[frame % kRingSize] : nullptr;
  const std::pair<uint32_t, uint32_t> cursor = CursorPixel(o);
  const api::resource back_buffer =
      api::GetBackBuffer(*swapchain, swapchain->get_current_back_buffer_index());
  // A copy between textures of other sizes or formats is invalid: a back buffer that is not the
  // one the textures were made for is left alone.
  const api::resource_desc desc = api::GetResourceDesc(*o.device, back_buffer);
  if (back_buffer.handle == 0 || desc.texture.width != o.width || desc.texture.height != o.height ||
      desc.texture.format != o.format) {
    return;
  }
  const Params params{o.width,
                      o.height,
                      static_cast<uint32_t>(o.encoding),
                      static_cast<uint32_t>(view),
                      utils::LoadSharedFloat(shaderInjection.peakWhiteNits),
                      ReduceTiles(o.width),
                      cursor.first,
                      cursor.second};
  if (slot != nullptr) {
    slot->pending = true;
    slot->frame = frame;
  }
  Record(*queue->get_immediate_command_list(), params, back_buffer, slot, view != View::kOff);
}

void Attach() {
  if (shared == nullptr) {
    shared = new Shared;
  }
}

void Release() {
  if (shared == nullptr) {
    return;
  }
  const platform::ExclusiveLock lock(shared->mutex);
  DestroyObjects();
  shared->latest.reset();
}

void NoteSectionShown(float cursor_x, float cursor_y) {
  sectionShown.store(true, std::memory_order_relaxed);
  const bool inside =
      cursor_x >= 0.0f && cursor_y >= 0.0f && cursor_x < 65536.0f && cursor_y < 65536.0f;
  cursorAt.store(inside ? (static_cast<uint64_t>(cursor_x) << 32) | static_cast<uint32_t>(cursor_y)
                        : kNoCursorAt,
                 std::memory_order_relaxed);
}

void Detach() {
  Release();
  delete shared;
  shared = nullptr;
}

std::optional<Figures> LatestFigures() {
  if (shared == nullptr) {
    return std::nullopt;
  }
  const platform::ExclusiveLock lock(shared->mutex);
  return shared->latest;
}

std::string UnavailableReason() {
  if (shared == nullptr) {
    return {};
  }
  const platform::ExclusiveLock lock(shared->mutex);
  return shared->unavailable;
}

}  // namespace luxara::starbolt::analysis
