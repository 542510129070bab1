// The swap-chain utility's records and handlers: per device its effect runtimes and back-buffer
// description, per command list its bound render targets, and frame pacing on present.
#include <algorithm>
#include <new>
#include <string>

#include "host/binding.h"
#include "host/guard.h"
#include "utils/cross_addon.h"
#include "utils/frame_pacing.h"
#include "utils/resource.h"
#include "utils/swapchain.h"
#include "utils/use_reason.h"

namespace luxara::utils::swapchain {
namespace {

namespace api = reshade::api;
using api::addon_event;

// Identifies the utility in the cross-add-on registry. The two GUIDs after it are the private-data
// keys of the device and command-list records.
constexpr api::guid kGuid{
    0x852928F5, 0x3C73, 0x4C9D, {0x9D, 0x1A, 0xF5, 0x72, 0xB3, 0x5F, 0xBF, 0x80}};
constexpr api::guid kDeviceGuid{
    0x4721E307, 0x0CF3, 0x4293, {0xB4, 0xA5, 0x40, 0xD0, 0xA4, 0xE6, 0x25, 0x44}};
constexpr api::guid kCommandListGuid{
    0x3CF9A628, 0x8518, 0x4509, {0x84, 0xC3, 0x9F, 0xBE, 0x9A, 0x29, 0x52, 0x12}};

// Nothing is shared but the enrolment.
struct SharedBlock {
  uint8_t unused;
};

// Built on first use, and the same object afterwards, so enrolment, event requests and withdrawal
// all act on one registry.
cross_addon::Utility<SharedBlock>& Registry() {
  static cross_addon::Utility<SharedBlock> registry(kGuid);
  return registry;
}

// Attaches not yet undone. Returned by reference because Use changes it in place.
uint32_t& UseCount() {
  static uint32_t count = 0;
  return count;
}

FramePacer& Pacer() {
  static FramePacer pacer;
  return pacer;
}

// Builds the record in process-heap memory with placement new, so it must be released through
// FreeRecord, not `delete`. Throws std::bad_alloc when the heap has no memory.
template <class Record>
Record* NewRecord() {
  void* memory = platform::HeapAllocZeroed(sizeof(Record));
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return new (memory) Record();
}

// Runs the destructor by hand before returning the memory, because the containers inside the
// record need it and HeapFree knows nothing of the type.
template <class Record>
void FreeRecord(Record* record) {
  record->~Record();
  platform::HeapFree(record);
}

// The host keeps a 64-bit value per key, and the records are stored there as pointers. A stored 0
// reads back as null, which is how the destroy handlers mark a record as gone. `Record` must match
// the type stored under `key`, since the cast checks nothing.
template <class Record>
Record* RecordOf(const api::api_object* object, const api::guid& key) {
  return object == nullptr
             ? nullptr
             : reinterpret_cast<Record*>(static_cast<uintptr_t>(object->private_data(key)));
}

const char* ColorSpaceName(api::color_space space) {
  switch (space) {
    case api::color_space::srgb_nonlinear:
      return "srgb_nonlinear";
    case api::color_space::extended_srgb_linear:
      return "extended_srgb_linear";
    case api::color_space::hdr10_st2084:
      return "hdr10_st2084";
    case api::color_space::hdr10_hlg:
      return "hdr10_hlg";
    case api::color_space::unknown:
      break;
  }
  return "unknown";
}

// The registry's events, in the order they are handed over and withdrawn.
void WantEvents(bool wanted) {
  Registry().WantEvent<addon_event::init_device, &OnInitDevice>(wanted);
  Registry().WantEvent<addon_event::destroy_device, &OnDestroyDevice>(wanted);
  Registry().WantEvent<addon_event::init_swapchain, &OnInitSwapchain>(wanted);
  Registry().WantEvent<addon_event::destroy_swapchain, &OnDestroySwapchain>(wanted);
  Registry().WantEvent<addon_event::init_effect_runtime, &OnInitEffectRuntime>(wanted);
  Registry().WantEvent<addon_event::destroy_effect_runtime, &OnDestroyEffectRuntime>(wanted);
  Registry().WantEvent<addon_event::init_command_list, &OnInitCommandList>(wanted);
  Registry().WantEvent<addon_event::destroy_command_list, &OnDestroyCommandList>(wanted);
  Registry()
      .WantEvent<addon_event::bind_render_targets_and_depth_stencil,
                 &OnBindRenderTargetsAndDepthStencil>(wanted);
  Registry().WantEvent<addon_event::begin_render_pass, &OnBeginRenderPass>(wanted);
  Registry().WantEvent<addon_event::end_render_pass, &OnEndRenderPass>(wanted);
}

// Enrols before asking for events. Present is registered with the host directly rather than
// through the registry, as the pacer it drives is a static of this module.
void Attach() {
  host::LogMessage(host::kLogInfo, "utils::swapchain attached.");
  Registry().Enrol();
  WantEvents(true);
  host::RegisterEvent<addon_event::present>(host::Guarded<addon_event::present, &OnPresent>);
}

// Undoes Attach in reverse order, so no event is still wanted when the enrolment ends.
void Detach() {
  host::UnregisterEvent<addon_event::present>(host::Guarded<addon_event::present, &OnPresent>);
  WantEvents(false);
  Registry().Withdraw();
}

}  // namespace

// Every attach holds the resource utility too; only an attach of this module gives it back.
void Use(uint32_t reason) {
  if (reason == utils::kAttach) {
    // Comes before this module's own Attach, so that the resource utility's handlers are
    // registered first; TagBackBuffers relies on that order.
    resource::Use(utils::kAttach);
    // Only the step from 0 to 1 registers anything. After two attaches the count is 2; the first
    // detach makes it 1 and changes no registration here, and the second makes it 0 and runs
    // Detach.
    if (UseCount()++ == 0) {
      Attach();
    }
  } else if (reason == utils::kDetach && UseCount() != 0) {
    // Reached only with a count above 0, so a stray detach neither wraps the unsigned count nor
    // gives back a resource hold this module did not take.
    resource::Use(utils::kDetach);
    if (--UseCount() == 0) {
      Detach();
    }
  }
}

SwapchainDeviceData* GetDeviceData(api::device* device) {
  return RecordOf<SwapchainDeviceData>(device, kDeviceGuid);
}

SwapchainState* GetSwapchainState(api::command_list* cmd_list) {
  return RecordOf<SwapchainState>(cmd_list, kCommandListGuid);
}

// Sets the rate on the same pacer that OnPresent drives.
void SetTargetFrameRate(float frames_per_second) {
  Pacer().SetTargetRate(frames_per_second);
}

void OnInitDevice(api::device* device) {
  // A device that already has a record keeps it: storing a second would lose the only pointer to
  // the first, along with its runtimes.
  if (device != nullptr && GetDeviceData(device) == nullptr) {
    device->store_private_data(kDeviceGuid,
                               reinterpret_cast<uintptr_t>(NewRecord<SwapchainDeviceData>()));
  }
}

void OnDestroyDevice(api::device* device) {
  if (SwapchainDeviceData* data = GetDeviceData(device)) {
    // The key is cleared before the memory goes, so a later lookup gets null instead of a freed
    // pointer and a repeated destroy does nothing.
    device->store_private_data(kDeviceGuid, 0);
    FreeRecord(data);
  }
}

namespace {

// Every back buffer carries the peak of the display it is shown on, for whoever reads a draw's
// render target. The resource utility's handler of this event, registered before this module's
// (this module attaches it first), has made their records by now.
void TagBackBuffers(api::swapchain& swapchain) {
  const std::optional<float> peak = GetPeakNits(&swapchain);
  // -1 stands for no known peak: an API without DXGI, a failed output query or a colour space that
  // is not HDR. With a reported peak of 1000 nits, each back buffer is tagged 1000.0.
  const float tag = peak ? *peak : -1.0f;
  const uint32_t count = swapchain.get_back_buffer_count();
  for (uint32_t i = 0; i < count; ++i) {
    resource::SetResourceTag(api::GetBackBuffer(swapchain, i), tag);
  }
}

}  // namespace

void OnInitSwapchain(api::swapchain* swapchain, bool) {
  // Done before the record lookup, so back buffers are tagged even when the device has no record.
  TagBackBuffers(*swapchain);
  api::device* device = swapchain->get_device();
  SwapchainDeviceData* data = GetDeviceData(device);
  if (data == nullptr) {
    return;
  }
  // Both host queries finish before the lock is taken; only the copy into the record is done under
  // it.
  const api::resource back_buffer = api::GetCurrentBackBuffer(*swapchain);
  const api::resource_desc desc = api::GetResourceDesc(*device, back_buffer);
  platform::ExclusiveLock hold(data->lock);
  data->back_buffer_desc = desc;
}

void OnDestroySwapchain(api::swapchain* swapchain, bool) {
  if (SwapchainDeviceData* data = GetDeviceData(swapchain->get_device())) {
    data->back_buffer_desc = {};
  }
}

void OnInitEffectRuntime(api::effect_runtime* runtime) {
  // The runtime's address as a decimal number, used in both log messages.
  const std::string address = std::to_string(reinterpret_cast<uintptr_t>(runtime));
  SwapchainDeviceData* data = GetDeviceData(runtime->get_device());
  if (data == nullptr) {
    host::LogMessage(
        host::kLogWarning,
        ("utils::swapchain::OnInitEffectRuntime(No device data: " + address + ")").c_str());
    return;
  }
  std::string message = "utils::swapchain::OnInitEffectRuntime(Runtime: " + address;
  api::color_space space;
  {
    platform::ExclusiveLock hold(data->lock);
    // The set ignores a runtime it already holds; `second` is true only for a real insertion,
    // which the log marks as new.
    if (data->runtimes.insert(runtime).second) {
      message += " (new)";
    }
    // Copied out under the lock so that the message can be built and logged after it is released.
    space = data->color_space;
  }
  message += std::string(", colorspace: ") + ColorSpaceName(space) + ")";
  // An unknown colour space, as in a record where none has been set, raises the line to a warning.
  host::LogMessage(space != api::color_space::unknown ? host::kLogInfo : host::kLogWarning,
                   message.c_str());
}

void OnDestroyEffectRuntime(api::effect_runtime* runtime) {
  // The device record may already be gone, in which case there is nothing to erase. Erasing a
  // runtime that is not in the set has no effect.
  if (SwapchainDeviceData* data = GetDeviceData(runtime->get_device())) {
    platform::ExclusiveLock hold(data->lock);
    data->runtimes.erase(runtime);
  }
}

void OnInitCommandList(api::command_list* cmd_list) {
  // As with devices, an existing record is kept so that its pointer is not lost.
  if (cmd_list != nullptr && GetSwapchainState(cmd_list) == nullptr) {
    cmd_list->store_private_data(kCommandListGuid,
                                 reinterpret_cast<uintptr_t>(NewRecord<SwapchainState>()));
  }
}

void OnDestroyCommandList(api::command_list* cmd_list) {
  if (SwapchainState* state = GetSwapchainState(cmd_list)) {
    // Cleared first for the same reason as in OnDestroyDevice.
    cmd_list->store_private_data(kCommandListGuid, 0);
    FreeRecord(state);
  }
}

void OnBindRenderTargetsAndDepthStencil(api::command_list* cmd_list, uint32_t count,
                                        const api::resource_view* rtvs, api::resource_view dsv) {
  SwapchainState* state = GetSwapchainState(cmd_list);
  if (state == nullptr) {
    return;
  }
  // A bind that names targets replaces the whole list. One with a zero count or a null array
  // leaves both the list and `changed` as they were, while the depth-stencil view below is
  // replaced either way.
  if (count != 0 && rtvs != nullptr) {
    state->render_targets.assign(rtvs, rtvs + count);
    state->changed = true;
  }
  state->depth_stencil = dsv;
}

void OnBeginRenderPass(api::command_list* cmd_list, uint32_t count,
                       const api::render_pass_render_target_desc* rts,
                       const api::render_pass_depth_stencil_desc* ds) {
  SwapchainState* state = GetSwapchainState(cmd_list);
  if (state == nullptr) {
    return;
  }
  // Only the outermost pass names the targets.
  if (state->render_pass_depth++ != 0) {
    return;
  }
  // The null test sits in the loop condition, so a null array adds nothing whatever `count` says.
  for (uint32_t i = 0; rts != nullptr && i < count; ++i) {
    state->render_targets.push_back(rts[i].view);
  }
  // A pass without a depth-stencil description records the null view rather than keeping the
  // earlier one.
  state->depth_stencil = ds != nullptr ? ds->view : api::resource_view{0};
  state->changed = true;
}

void OnEndRenderPass(api::command_list* cmd_list) {
  SwapchainState* state = GetSwapchainState(cmd_list);
  // An end without a matching begin is ignored; decrementing the 8-bit depth from 0 would wrap it
  // to 255, and the next begin would not count as outermost.
  if (state == nullptr || state->render_pass_depth == 0) {
    return;
  }
  // Only the end that closes the outermost pass forgets the targets. For begin, begin, end, end
  // the depth goes 1, 2, 1, 0, and the clearing happens at the last end.
  if (--state->render_pass_depth == 0) {
    state->render_targets.clear();
    state->depth_stencil = {0};
    state->changed = true;
  }
}

// Uses none of the event's arguments: the pacer is one per module, so presents of different swap
// chains all go to the same one.
void OnPresent(api::command_queue*, api::swapchain*, const api::rect*, const api::rect*, uint32_t,
               const api::rect*) {
  Pacer().OnPresent();
}

}  // namespace luxara::utils::swapchain
