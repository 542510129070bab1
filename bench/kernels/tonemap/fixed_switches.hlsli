// The switches of the add-on paths fixed to the bench's settings (bench/tonemap.cpp, Injection):
// neutral grade, Reinhard roll-off, gamma correction 2.2, Vanilla+ highlight colours, no share of
// Vanilla+ colours in LuxaraDRT. A build with these skips what a GPU skips when no thread of a
// wave takes a branch; the bench checks that it still draws the shipped program's picture.
#define LUXARA_FIXED_SWITCHES
#define LUXARA_FIXED_EXPOSURE false
#define LUXARA_FIXED_HIGHLIGHTS false
#define LUXARA_FIXED_SHADOWS false
#define LUXARA_FIXED_CONTRAST false
#define LUXARA_FIXED_SATURATION false
#define LUXARA_FIXED_BLOWOUT false
#define LUXARA_FIXED_HIGHLIGHT_SATURATION false
#define LUXARA_FIXED_REINHARD_ROLL_OFF true
#define LUXARA_FIXED_GAMMA_CORRECTION true
#define LUXARA_FIXED_VANILLA_PLUS_HIGHLIGHT_COLOURS true
#define LUXARA_FIXED_VANILLA_PLUS_COLOUR_SHARE false
