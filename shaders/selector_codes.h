// The selector codes the add-on writes into the injected block and the GPU programs compare
// exactly: the tone mapper (toneMapType) and the roll-off (rollOff). Option order on the panel
// and code order differ on purpose; the row transforms map one to the other. Plain defines, so
// that C++ and HLSL read the same numbers.
#ifndef LUXARA_SELECTOR_CODES_H
#define LUXARA_SELECTOR_CODES_H

#define LUXARA_TONE_MAP_VANILLA 0.0f
#define LUXARA_TONE_MAP_LUXARA_DRT 3.0f
#define LUXARA_TONE_MAP_VANILLA_PLUS 4.0f

// Reinhard; every other value is Velvane.
#define LUXARA_ROLL_OFF_REINHARD 1.0f
#define LUXARA_ROLL_OFF_VELVANE 3.0f

#endif
