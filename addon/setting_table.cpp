/*
 * Builds the panel's rows and the rules that show, enable and parse them. During static
 * initialisation two vectors are filled, the templated rows and the mod's own, and the table is
 * made of pointers into them. At attach the table is adjusted once: enable rules are replaced,
 * further rows are linked in from static objects, and last the rules are wrapped in a test of the
 * game's HDR state. The rules read the shared block and the game's flags each time they are asked,
 * so they follow a change without the table being rebuilt.
 */
#include "addon/setting_table.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "addon/analysis_panel.h"
#include "addon/game_probes.h"
#include "addon/grading_reset.h"
#include "addon/injection.h"
#include "addon/links.h"
#include "host/binding.h"
#include "templates/settings.h"
#include "utils/shader.h"
#include "utils/shared_floats.h"

namespace luxara::starbolt {

namespace {

using utils::settings::Setting;
using utils::settings::SettingTable;
using utils::settings::SettingValueType;
namespace templates = luxara::templates::settings;

constexpr const char* kToneMapping = "Tone Mapping";
constexpr const char* kEffects = "Effects";
constexpr const char* kGradingResetSection = "Color Grading Templates";
constexpr const char* kAboutSection = "About";

constexpr uint32_t kDiscordTint = 0x5865F2;
constexpr uint32_t kGithubTint = 0x2B3137;
constexpr uint32_t kKofiTint = 0xFF5A16;

bool Always() {
  return true;
}
bool Never() {
  return false;
}

// The tone-mapper rules compare the stored codes exactly.
float ToneMapCode() {
  return utils::LoadSharedFloat(shaderInjection.toneMapType);
}
// True for Vanilla+ as well as LuxaraDRT, so the brightness and grading rows gated by this stay
// usable in both.
bool ToneMapperIsNotVanilla() {
  return ToneMapCode() != kToneMapVanilla;
}
bool ToneMapperIsLuxaraDrt() {
  return ToneMapCode() == kToneMapLuxaraDrt;
}
// Tests the stored share, not the percentage on the slider: at a share of 1.0 the colours come
// wholly from Vanilla+, and the rows that shape LuxaraDRT's own colour are greyed out.
bool LuxaraDrtWithSomeOwnColour() {
  return ToneMapperIsLuxaraDrt() &&
         utils::LoadSharedFloat(shaderInjection.vanillaPlusColorShare) < 1.0f;
}

// "Build: " and the compiler's date and time as YYYY-MM-DDTHH:MM:SS.
constexpr std::array<char, 28> MakeBuildStamp(std::string_view date, std::string_view time) {
  constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // Each name takes three letters, so the position gives the number: "Mar" is found at 6, and 6 /
  // 3 + 1 = 3.
  const size_t month = kMonths.find(date.substr(0, 3)) / 3 + 1;
  // The text fills 26 of the 28 characters: 7 for the prefix, 10 for the date, 1 for the T and 8
  // for the time. The two left at zero end the string, which the About row relies on when it reads
  // the array as a C string.
  std::array<char, 28> stamp{'B', 'u', 'i', 'l', 'd', ':', ' '};
  size_t at = 7;
  // The compiler's date has the form "Mmm dd yyyy", so the year sits at positions 7 to 10. That
  // the output also starts at 7 is a coincidence of the prefix length.
  for (size_t i = 7; i < 11; ++i) {
    stamp[at++] = date[i];
  }
  stamp[at++] = '-';
  stamp[at++] = static_cast<char>('0' + month / 10);
  stamp[at++] = static_cast<char>('0' + month % 10);
  stamp[at++] = '-';
  // The compiler pads a one-digit day with a space: "Jan  5" has to become 05.
  stamp[at++] = date[4] == ' ' ? '0' : date[4];
  stamp[at++] = date[5];
  stamp[at++] = 'T';
  for (char c : time.substr(0, 8)) {
    stamp[at++] = c;
  }
  return stamp;
}
// The stamp is the moment this source file was compiled. An incremental build that leaves this
// file alone keeps the earlier stamp, even when other files changed.
constexpr std::array<char, 28> kBuildStamp = MakeBuildStamp(__DATE__, __TIME__);

// Defaults are in the units the row shows, before its parse. For ToneMapType, 2 is the index of
// the third label, LuxaraDRT, and ParseToneMapType turns that index into a selector code, so
// labels and parse must change together.
templates::SettingOverrides MakeOverrides() {
  return {
      {"ToneMapType",
       {.binding = &shaderInjection.toneMapType,
        .default_value = 2.0f,
        .tooltip = "Sets the tone mapper type\n"
                   "Vanilla: the game's own HDR, untouched\n"
                   "Vanilla+: the game's own HDR without its peak cap\n"
                   "LuxaraDRT: Luxara's tone mapper, following the game's SDR look and colour "
                   "grading",
        .labels = {"Vanilla", "Vanilla+", "LuxaraDRT"},
        .parse = ParseToneMapType,
        .is_visible = Always}},
      {templates::kPeakNitsKey,
       {.binding = &shaderInjection.peakWhiteNits,
        .tooltip = "Sets the value of peak white in nits",
        .parse = ParsePeakNits}},
      {templates::kGameNitsKey,
       {.binding = &shaderInjection.gameWhiteNits,
        .default_value = 203.0f,
        .tooltip = "Sets the game's paper white in nits",
        .parse = ParseGameNits}},
      {"ToneMapUINits",
       {.binding = &shaderInjection.uiWhiteNits,
        .default_value = 203.0f,
        .tooltip = "Sets the brightness of UI and HUD elements in nits"}},
      {"ToneMapGammaCorrection",
       {.binding = &shaderInjection.gammaCorrection, .default_value = 1.0f}},
      {"ColorGradeExposure", {.binding = &shaderInjection.colorGradeExposure}},
      {"ColorGradeHighlights", {.binding = &shaderInjection.colorGradeHighlights}},
      {"ColorGradeShadows", {.binding = &shaderInjection.colorGradeShadows}},
      {"ColorGradeContrast", {.binding = &shaderInjection.colorGradeContrast}},
      {"ColorGradeSaturation", {.binding = &shaderInjection.colorGradeSaturation}},
      {"ColorGradeHighlightSaturation",
       {.binding = &shaderInjection.colorGradeHighlightSaturation}},
      {"ColorGradeBlowout", {.binding = &shaderInjection.colorGradeBlowout}},
  };
}

// The rule is a plain function pointer, so a lambda passed here cannot capture anything; the
// callers' lambdas read global atomic flags instead.
Setting EffectRow(const char* key, const char* label, float* binding, const char* tooltip,
                  bool (*game_effect_on)()) {
  return {.key = key,
          .binding = binding,
          .value_type = SettingValueType::FLOAT,
          .default_value = 50.0f,
          .can_reset = true,
          .label = label,
          .section = kEffects,
          .tooltip = tooltip,
          .is_enabled = game_effect_on,
          .parse = templates::FiftyIsNeutral};
}

Setting TemplateButton(const char* label, const char* tooltip, void (*action)()) {
  return {.value_type = SettingValueType::BUTTON,
          .can_reset = true,
          .label = label,
          .section = kGradingResetSection,
          .group = "Templates",
          .tooltip = tooltip,
          .on_change = action};
}

// The section matters beyond layout: RequireGameHdr skips rows by it, so a text moved to another
// section would be greyed out in SDR.
Setting AboutText(std::string text) {
  return {.value_type = SettingValueType::WRAPPED_TEXT,
          .can_reset = true,
          .label = std::move(text),
          .section = kAboutSection};
}

// Shown once the game's device turns out to read none of the programs this build carries: the
// add-on then swaps nothing, and the sliders would otherwise change nothing without saying so.
Setting NoProgramsNotice() {
  Setting row = AboutText(
      "This build carries no Direct3D 12 programs: the game's picture is "
      "unchanged");
  // Asked at run time because the row is built during static initialisation, before there is a
  // device to judge by.
  row.is_visible = [] { return utils::shader::SwapsNothing(); };
  return row;
}

// The number of rows MakeModRows makes besides the analysis section's: reserved up front, so that
// the vector is allocated once at its size rather than grown by doubling (every load of the
// add-on makes it again).
constexpr size_t kModRowCount = 17;

std::vector<Setting> MakeModRows() {
  // Made first because its size goes into the reservation. This runs during static initialisation,
  // so it must not depend on another source file's dynamically initialised objects, whose order is
  // not fixed.
  std::vector<Setting> analysis_rows = analysis::MakeAnalysisRows();
  std::vector<Setting> rows;
  rows.reserve(kModRowCount + analysis_rows.size());
  rows.push_back(EffectRow("FxBloom", "Bloom", &shaderInjection.bloomStrength,
                           "Greyed out when Bloom is off in the game's menu.",
                           [] { return gameBloomOn.load(std::memory_order_relaxed); }));
  rows.push_back(EffectRow(
      "FxChromaticAberration", "Chromatic Aberration", &shaderInjection.chromaticAberrationStrength,
      "Greyed out when Chromatic Aberration is off in the game's menu.",
      [] { return gameChromaticAberrationOn.load(std::memory_order_relaxed); }));
  rows.push_back(EffectRow("FxVignette", "Vignette", &shaderInjection.vignetteStrength,
                           "Greyed out when Vignette is off in the game's menu.",
                           [] { return gameVignetteOn.load(std::memory_order_relaxed); }));

  rows.push_back(TemplateButton("Reset All",
                                "The default mode: LuxaraDRT with the game's SDR look and the "
                                "game's HDR colours in highlights.",
                                ResetAll));
  rows.push_back(TemplateButton("Match SDR",
                                "Reset All (Peak, Game and UI Brightness stay), with the brightest "
                                "highlights fading to white as in the game's SDR.",
                                MatchSdr));
  rows.push_back(TemplateButton("Match HDR",
                                "Reset All (Peak, Game and UI Brightness stay), with Vanilla+: the "
                                "game's own HDR without its peak cap.",
                                MatchHdr));

  // The rows move to their final place before MakeTable takes addresses; the emptied originals go
  // away with this function.
  for (Setting& row : analysis_rows) {
    rows.push_back(std::move(row));
  }

  using links::LinkButton;
  rows.push_back(
      LinkButton("Luxara Discord", "button-line-1", kDiscordTint,
                 links::InviteAddress(links::kLuxaraDiscordInvite),
                 [] { host::OpenLink(links::kDiscordInvitePrefix, links::kLuxaraDiscordInvite); }));
  rows.push_back(LinkButton(
      "Glowroom Discord", "button-line-1", kDiscordTint,
      links::InviteAddress(links::kGlowroomDiscordInvite),
      [] { host::OpenLink(links::kDiscordInvitePrefix, links::kGlowroomDiscordInvite); }));
  rows.push_back(LinkButton("More Mods", "button-line-1", kGithubTint, links::kMoreModsPage,
                            [] { host::OpenLink(links::kMoreModsPage); }));
  rows.push_back(LinkButton("Github", "button-line-1", kGithubTint, links::kSourcePage,
                            [] { host::OpenLink(links::kSourcePage); }));
  rows.push_back(LinkButton("Tessaline's Ko-Fi", "button-line-2", kKofiTint,
                            links::kFrameworkAuthorDonationPage,
                            [] { host::OpenLink(links::kFrameworkAuthorDonationPage); }));

  rows.push_back(AboutText("Starbolt: Hollow Orbit Luxara HDR mod by Quillmere"));
  rows.push_back(AboutText("Luxara framework by Tessaline"));
  rows.push_back(AboutText("Requires HDR enabled in the game."));
  rows.push_back(NoProgramsNotice());
  rows.push_back(AboutText(
      "Preset Off, or HDR off in the game (Output Mode SDR): the game's own picture, untouched."));
  rows.push_back(AboutText(kBuildStamp.data()));
  return rows;
}

// Rows of the table, owned here for the life of the process. The table holds pointers into
// these vectors, which are never resized after construction.
std::vector<Setting> templatedRows = templates::CreateDefaultSettings(MakeOverrides());
std::vector<Setting> modRows = MakeModRows();

// The templated rows, then the mod's own: the two lists share no key.
SettingTable MakeTable() {
  // Stores addresses, not copies: an edit through the table changes the row in its vector, and
  // growing either vector later would leave the table pointing at freed rows.
  SettingTable table;
  for (std::vector<Setting>* rows : {&templatedRows, &modRows}) {
    for (Setting& row : *rows) {
      table.push_back(&row);
    }
  }
  return table;
}

// Rows only this mod has, put in place by the attach-time adjustment.
Setting rollOffRow{
    .key = "ToneMapRollOff",
    .binding = &shaderInjection.rollOff,
    .value_type = SettingValueType::INTEGER,
    .default_value = 1.0f,
    .can_reset = true,
    .label = "Roll-Off",
    .section = kToneMapping,
    .tooltip =
        "LuxaraDRT: how highlights roll off to Peak Brightness (both are Luxara's own "
        "curves).\nVelvane: keeps highlights bright until close to peak. Reinhard: starts "
        "earlier and more gently.",
    .labels = {"Velvane", "Reinhard"},
    .is_enabled = ToneMapperIsLuxaraDrt,
    .parse = ParseRollOff,
};
// Slider and field count in opposite directions: 100% on the slider means LuxaraDRT's own colours,
// while a stored share of 1.0 means none of them. ParseSdrColors stands between the two.
Setting sdrColorsRow{
    .key = "SdrColors",
    .binding = &shaderInjection.vanillaPlusColorShare,
    .value_type = SettingValueType::FLOAT,
    .default_value = 100.0f,
    .can_reset = true,
    .label = "LuxaraDRT Colors",
    .section = kToneMapping,
    .tooltip = "100%: LuxaraDRT's own colours. 0%: the colours of the game's HDR (Vanilla+).",
    .min = 0.0f,
    .max = 100.0f,
    .format = "%.0f%%",
    .is_enabled = ToneMapperIsLuxaraDrt,
    .parse = ParseSdrColors,
};
// Unlike the two rows above, this one names no parse. The order of the labels is therefore part of
// the contract with the programs: index 0 is "Like Vanilla+" and index 1 "Like SDR".
Setting highlightColorsRow{
    .key = "HighlightColors",
    .binding = &shaderInjection.highlightColors,
    .value_type = SettingValueType::INTEGER,
    .default_value = 0.0f,
    .can_reset = true,
    .label = "Highlight Colors",
    .section = kToneMapping,
    .tooltip =
        "Brightest highlights and glowing coloured things (lava, fire, coloured lights). "
        "Like Vanilla+: they keep Vanilla+ HDR colours. Like SDR: as in the game's SDR.",
    .labels = {"Like Vanilla+", "Like SDR"},
    .is_enabled = ToneMapperIsLuxaraDrt,
};
Setting gameHdrMenuRow{
    .value_type = SettingValueType::CUSTOM,
    .label = "Game HDR Menu",
    .section = kToneMapping,
    .on_draw = DrawGameHdrMenuPanel,
};
// Has neither key nor section, so RequireGameHdr recognises it by its address; a copy of the row
// in the table would not be exempt.
Setting outputModeRow{
    .value_type = SettingValueType::CUSTOM,
    .label = "Output Mode",
    .on_draw = DrawOutputModeRow,
};

bool KeyIsOneOf(const std::string& key, std::initializer_list<std::string_view> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Returns straight after inserting, since the insertion may invalidate the iterator. If the key is
// absent the table stays unchanged, and a later row that anchors on this one finds no place
// either.
void InsertAfter(SettingTable& table, std::string_view key, Setting* row) {
  for (auto it = table.begin(); it != table.end(); ++it) {
    if ((*it)->key == key) {
      table.insert(it + 1, row);
      return;
    }
  }
}

// The templates show some rows only from a settings mode up; this mod shows them all and
// gates them by tone mapper instead.
void ApplyToneMapperRules(SettingTable& table) {
  // ToneMapType matches none of the branches and keeps its own rule. Gated like the others, it
  // would grey out under Vanilla, the very mode it is needed to leave.
  for (Setting* row : table) {
    if (KeyIsOneOf(row->key, {templates::kPeakNitsKey, templates::kGameNitsKey, "ToneMapUINits",
                              "ColorGradeExposure", "ColorGradeHighlights", "ColorGradeShadows",
                              "ColorGradeContrast", "ColorGradeSaturation"})) {
      row->is_visible = Always;
      row->is_enabled = ToneMapperIsNotVanilla;
    } else if (row->key == "ToneMapGammaCorrection") {
      row->is_visible = Always;
      row->is_enabled = ToneMapperIsLuxaraDrt;
    } else if (KeyIsOneOf(row->key, {"ColorGradeHighlightSaturation", "ColorGradeBlowout"})) {
      row->is_visible = Always;
      row->is_enabled = LuxaraDrtWithSomeOwnColour;
    }
  }
}

// While the game outputs SDR nothing of the mod applies, so its settings are greyed out. The
// indicator that says so, the links and the About texts stay usable.
void RequireGameHdr(SettingTable& table) {
  // Starts at 1 because index 0 holds the mode row, which the caller has already hidden.
  for (size_t i = 1; i < table.size(); ++i) {
    Setting* row = table[i];
    if (row == &outputModeRow || row->section == links::kSection || row->section == kAboutSection) {
      continue;
    }
    // The old rule is moved into the new one before the assignment replaces it, so both must hold.
    // A row that had no rule counts as enabled: it then depends on the game's HDR alone. With HDR
    // off the old rule is not asked.
    row->is_enabled = [kept = std::move(row->is_enabled)] {
      return IsGameHdrOn() && (!kept || kept());
    };
  }
}

}  // namespace

// Must stay below the two vectors: objects of one source file are initialised in the order of
// their definitions, and MakeTable walks both.
SettingTable settingTable = MakeTable();

void AdjustSettingsAtAttach() {
  SettingTable& table = settingTable;
  // The mode row is still loaded and saved, but this mod has no use for choosing it.
  table.front()->is_visible = Never;
  // Has to run before RequireGameHdr, because it assigns the enable rules outright and would
  // discard the HDR test wrapped around them.
  ApplyToneMapperRules(table);
  // Each of these three inserts anchors on the row before it, so their order is fixed. The panel
  // then reads gamma correction, Roll-Off, LuxaraDRT Colors, Highlight Colors.
  InsertAfter(table, "ToneMapGammaCorrection", &rollOffRow);
  InsertAfter(table, "ToneMapRollOff", &sdrColorsRow);
  InsertAfter(table, "SdrColors", &highlightColorsRow);
  InsertAfter(table, templates::kGameNitsKey, &gameHdrMenuRow);
  // Position 1 puts the indicator right behind the hidden mode row, making it the first row the
  // table can show.
  table.insert(table.begin() + 1, &outputModeRow);
  // Last, so that the rows inserted above are covered too; a row added after this call would stay
  // enabled while the game outputs SDR.
  RequireGameHdr(table);
}

// Keeps each section once, in order of first appearance: rows in sections A, A, B, A give A, B.
std::vector<std::string> SectionsOpenByDefault(const SettingTable& table) {
  std::vector<std::string> sections;
  for (const Setting* row : table) {
    // The analysis section costs the game a reduction of every frame while it is open, so it
    // starts closed: the player opens it to look.
    if (row->section != analysis::kAnalysisSection &&
        std::find(sections.begin(), sections.end(), row->section) == sections.end()) {
      sections.push_back(row->section);
    }
  }
  return sections;
}

}  // namespace luxara::starbolt
