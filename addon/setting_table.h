// The mod's settings table: every row of the panel, in drawing order, each bound to its field of
// the injected block. Built during static initialisation from the framework's templates and the
// mod's own rows; adjusted once at attach, before the settings module loads or draws it.
#pragma once

#include <string>
#include <vector>

#include "utils/settings.h"

namespace luxara::starbolt {

// The table the settings module is attached with.
extern utils::settings::SettingTable settingTable;

// The attach-time adjustment: fixes visibility and the enable rules, inserts the rows that only
// this mod has (Roll-Off, LuxaraDRT Colors, Highlight Colors and the two custom panels) and greys
// out every mod setting while the game outputs SDR. Runs once, on the attaching thread, before
// any host callback of the add-on can run; a second run would insert the rows twice.
void AdjustSettingsAtAttach();
// The sections of `table` whose headers start open in the panel: all but HDR Analysis.
std::vector<std::string> SectionsOpenByDefault(const utils::settings::SettingTable& table);

}  // namespace luxara::starbolt
