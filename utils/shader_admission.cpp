// Which replacements a pipeline takes. A replacement is used only when the device can read its
// code and the pipeline's layout carries the injected block the program reads; otherwise the
// game's own program stays, so that the game renders as it would without the add-on instead of
// failing to build its pipeline or running our program without its constants.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "host/binding.h"
#include "utils/log_text.h"
#include "utils/pipeline_layout.h"
#include "utils/program_format.h"
#include "utils/shader_internal.h"

namespace luxara::utils::shader {
namespace {

using pipeline_layout::PipelineLayoutData;

// The format verdict of a program's replacement code on a device, judged on the program's first
// pipeline there (again only if other code comes to replace it).
struct Verdict {
  const void* code;
  ProgramFit fit;
};
struct Verdicts {
  std::mutex lock;
  std::unordered_map<ReplacementKey, Verdict, ReplacementKeyHash> of_program;
  std::atomic<bool> swaps_nothing{false};
};

Verdicts& verdicts() {
  static Verdicts state;
  return state;
}

void LogMisfit(const char* origin, reshade::api::device* device, uint32_t hash,
               ProgramFormat wanted, ProgramFit fit) {
  log_text::Log(host::kLogWarning, origin, "(Not replacing ", log_text::Hash(hash), " on device ",
                log_text::Handle(reinterpret_cast<uintptr_t>(device)), ": ",
                ProgramMisfitReason(wanted, fit), "; the game's own program is kept)");
}

bool FitsDevice(const char* origin, reshade::api::device* device, uint32_t hash,
                const CodeSpan& code) {
  Verdicts& state = verdicts();
  {
    std::lock_guard<std::mutex> hold(state.lock);
    const auto known = state.of_program.find({device, hash});
    if (known != state.of_program.end() && known->second.code == code.code) {
      return known->second.fit == ProgramFit::kFits;
    }
  }
  const ProgramFormat wanted = DeviceProgramFormat(device->get_api());
  const ProgramFit fit =
      CheckProgramFormat(wanted, {static_cast<const uint8_t*>(code.code), code.size});
  bool first = false;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    Verdict& verdict = state.of_program[{device, hash}];
    first = verdict.code != code.code;
    verdict = {code.code, fit};
  }
  if (first) {
    if (fit != ProgramFit::kFits) {
      LogMisfit(origin, device, hash, wanted, fit);
    }
    state.swaps_nothing = !AnySourceFits(device, wanted);
  }
  return fit == ProgramFit::kFits;
}

// The values of the injected block that the layout of `data` holds for the programs created
// with it.
uint32_t InjectedSlots(const PipelineLayoutData& data) {
  if (data.injection_index < 0 || data.injection_layout.handle == 0) {
    return 0;
  }
  // A layout of its own (D3D9, D3D11, a clone) is made for the whole block.
  if (data.injection_layout.handle != data.layout.handle) {
    return UINT32_MAX;
  }
  const auto index = static_cast<size_t>(data.injection_index);
  if (index >= data.params.size()) {
    return 0;
  }
  const reshade::api::pipeline_layout_param& param = data.params[index];
  if (param.type != reshade::api::pipeline_layout_param_type::push_constants) {
    return UINT32_MAX;
  }
  const auto& range = param.push_constants;
  const uint32_t first = std::max(range.offset, data.injection_offset);
  const uint32_t end = range.offset + range.count;
  return end > first ? end - first : 0;
}

}  // namespace

bool CarriesBlock(const PipelineLayoutData& data) {
  return InjectedSlots(data) >= RequiredInjectedSlots();
}

bool LayoutCarriesBlock(reshade::api::pipeline_layout layout) {
  if (RequiredInjectedSlots() == 0) {
    return true;
  }
  const pipeline_layout::PipelineLayoutStore* store = pipeline_layout::Store();
  bool carries = false;
  if (layout.handle != 0 && store != nullptr) {
    store->layouts.Find(layout.handle,
                        [&](const PipelineLayoutData& data) { carries = CarriesBlock(data); });
  }
  return carries;
}

std::optional<CodeSpan> AdmitReplacement(reshade::api::device* device,
                                         reshade::api::pipeline_layout layout, uint32_t hash,
                                         const CodeSpan& code, const char* origin) {
  if (code.code == nullptr || code.size == 0 || device == nullptr ||
      !FitsDevice(origin, device, hash, code)) {
    return std::nullopt;
  }
  if (!LayoutCarriesBlock(layout)) {
    log_text::Log(host::kLogDebug, origin, "(Not replacing ", log_text::Hash(hash), ": layout ",
                  log_text::Handle(layout.handle),
                  " does not carry the injected block; the game's own program is kept)");
    return std::nullopt;
  }
  return code;
}

void ForgetVerdicts(reshade::api::device* device) {
  Verdicts& state = verdicts();
  std::lock_guard<std::mutex> hold(state.lock);
  std::erase_if(state.of_program, [&](const auto& entry) { return entry.first.device == device; });
}

bool SwapsNothing() {
  return verdicts().swaps_nothing;
}

}  // namespace luxara::utils::shader
