/*
 * Reports what the device recorded of the add-on during a finished run, working only from the
 * GameResult. The summary covers replaced programs, the root signature and the constants of the
 * last frame, and it prints zeros when nothing was injected. The block printer needs at least one
 * push and fails without it.
 */
#include "tools/luxara-sim/injection_report.h"

#include <bit>
#include <iterator>

#include "sim/game/root_signature.h"

namespace luxara::sim_tool {
namespace {

// The included header expands to one quoted name per field, in the header's order.
// PrintPushedBlock uses a constant's index as the index here, so that order has to match the
// constants pushed.
constexpr const char* kInjectFieldNames[] = {
#define LUXARA_INJECT_FIELD(name) #name,
#include "shaders/inject_fields.h"
#undef LUXARA_INJECT_FIELD
};

}  // namespace

void PrintInjectionSummary(const GameResult& result, std::FILE* out) {
  size_t replaced = 0;
  for (const sim::game::ProgramOutcome& program : result.programs) {
    replaced += program.replaced ? 1 : 0;
  }
  std::fprintf(out, "programs replaced: %zu of %zu\n", replaced, result.programs.size());
  for (const sim::game::ProgramOutcome& program : result.programs) {
    if (program.replaced) {
      std::fprintf(out, "  %-18s 0x%08x\n", program.name, program.hash);
    }
  }
  const uint32_t game_params = sim::game::kRootParamCount;
  // One parameter more than the game's own count is enough to call the layout extended.
  const bool extended = result.root_signature_params > game_params;
  std::fprintf(out, "layouts extended: %d of 1 (the game's root signature: %u => %u parameters)\n",
               extended ? 1 : 0, game_params, result.root_signature_params);
  // Adds up the values over all pushes: pushes of 10 and 6 values print as "16, in 2 pushes".
  size_t values = 0;
  for (const sim::ReceivedConstants& push : result.last_frame_constants) {
    values += push.values.size();
  }
  std::fprintf(out, "constants pushed per frame: %zu, in %zu push%s\n", values,
               result.last_frame_constants.size(),
               result.last_frame_constants.size() == 1 ? "" : "es");
}

bool PrintPushedBlock(const GameResult& result, std::FILE* out, std::FILE* err) {
  if (result.last_frame_constants.empty()) {
    std::fputs("luxara-sim: --print-block: the last frame received no root constants\n", err);
    return false;
  }
  // Only the final push is shown; earlier pushes of the frame are not merged into it.
  const sim::ReceivedConstants& last = result.last_frame_constants.back();
  std::fprintf(out, "block last pushed (root parameter %u, from constant %u):\n", last.param,
               last.first);
  for (size_t i = 0; i < last.values.size(); ++i) {
    // A push may start partway into the block: with first = 4, the value at i = 2 belongs to field
    // 6. An index past the last name is still printed, under a placeholder.
    const size_t field = last.first + i;
    const char* name =
        field < std::size(kInjectFieldNames) ? kInjectFieldNames[field] : "(beyond the block)";
    // The values are raw 32-bit words, so the bits are reinterpreted and not converted: 0x3F800000
    // prints as 1, where a numeric conversion would give 1065353216.
    std::fprintf(out, "  %-30s %g\n", name,
                 static_cast<double>(std::bit_cast<float>(last.values[i])));
  }
  return true;
}

}  // namespace luxara::sim_tool
