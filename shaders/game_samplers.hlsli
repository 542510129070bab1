// The game's samplers, bound by the game; the programs only name their registers.
#ifndef LUXARA_GAME_SAMPLERS_HLSLI
#define LUXARA_GAME_SAMPLERS_HLSLI

SamplerState luminanceSampler : register(s0);  // the filter's luminance reads
SamplerState imageSampler : register(s2);      // images and LUTs
SamplerState noiseSampler : register(s3);      // the noise textures

#endif
