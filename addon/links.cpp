/*
 * Turns the build's link settings into button rows, with an empty address giving a disabled
 * button.
 */
#include "addon/links.h"

#include <utility>

namespace luxara::starbolt::links {

// An empty code gives no address rather than the bare prefix, which LinkButton would take for a
// page.
std::string InviteAddress(const char* code) {
  return code[0] == '\0' ? std::string() : std::string(kDiscordInvitePrefix) + code;
}

utils::settings::Setting LinkButton(const char* label, const char* group, uint32_t tint,
                                    const std::string& address, std::function<void()> open) {
  // Kept as a bool because the enable rule can outlive the address reference.
  const bool set = !address.empty();
  return {.value_type = utils::settings::SettingValueType::BUTTON,
          .can_reset = true,
          .label = label,
          .section = kSection,
          .group = group,
          .tooltip = set ? "Opens " + address : std::string(kNoPageTooltip),
          .tint = tint,
          .has_tint = true,
          .is_enabled = [set] { return set; },
          .on_change = set ? std::move(open) : std::function<void()>([] {})};
}

}  // namespace luxara::starbolt::links
