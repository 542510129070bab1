// Where the panel's link buttons lead. The addresses are settings of the build (the CMake cache
// variables LUXARA_LINK_*, see addon/CMakeLists.txt), empty unless whoever builds the add-on
// sets them: a build names no page it does not know to be its own. A button whose address is
// empty is drawn disabled.
#pragma once

#include <functional>
#include <string>

#include "utils/settings.h"

namespace luxara::starbolt::links {

// Community servers: one invite base, one code per server.
inline constexpr const char* kDiscordInvitePrefix = "https://discord.gg/";
inline constexpr const char* kLuxaraDiscordInvite = LUXARA_LINK_LUXARA_DISCORD_INVITE;
inline constexpr const char* kGlowroomDiscordInvite = LUXARA_LINK_GLOWROOM_DISCORD_INVITE;

inline constexpr const char* kMoreModsPage = LUXARA_LINK_MORE_MODS_PAGE;
inline constexpr const char* kSourcePage = LUXARA_LINK_SOURCE_PAGE;
inline constexpr const char* kFrameworkAuthorDonationPage = LUXARA_LINK_DONATION_PAGE;

// The panel section the buttons are drawn in.
inline constexpr const char* kSection = "Links";

// What the tooltip of a button without an address says.
inline constexpr const char* kNoPageTooltip = "No page is set for this button in this build.";

// The address an invite code leads to; empty without a code.
std::string InviteAddress(const char* code);

// A link button of the "Links" section: usable, with its address in its tooltip, when
// `address` is set; disabled, with kNoPageTooltip, when it is empty. A click runs `open`.
utils::settings::Setting LinkButton(const char* label, const char* group, uint32_t tint,
                                    const std::string& address, std::function<void()> open);

}  // namespace luxara::starbolt::links
