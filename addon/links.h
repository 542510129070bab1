// Where the panel's link buttons lead. Product configuration, kept in one place so that a new
// invite or address is a one-line change.
#pragma once

namespace luxara::mod::links {

// Community servers: one invite base, one code per server.
inline constexpr const char* kDiscordInvitePrefix = "https://discord.gg/";
inline constexpr const char* kLuxaraDiscordInvite = "luxara";
inline constexpr const char* kGlowroomDiscordInvite = "glowroom";

inline constexpr const char* kMoreModsPage = "https://github.com/tessaline/luxara-mods";
inline constexpr const char* kSourcePage = "https://github.com/tessaline/luxara";
inline constexpr const char* kFrameworkAuthorDonationPage = "https://ko-fi.com/tessaline";

}  // namespace luxara::mod::links
