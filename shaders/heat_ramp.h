// The heat map's colour ramp, one stop per decade boundary of luminance from 0.1 nits (black) to
// 10000 nits (red), as linear interpolation weights of sRGB codes over 255: black, blue (1),
// cyan (10), green (100), yellow (1000), red (10000). Read by the HLSL of the analysis view and by
// C++ (heat_colour.h); the includer defines LUXARA_HEAT_STOP(r, g, b).
LUXARA_HEAT_STOP(0.0, 0.0, 0.0)
LUXARA_HEAT_STOP(0.1, 0.2, 1.0)
LUXARA_HEAT_STOP(0.0, 0.9, 1.0)
LUXARA_HEAT_STOP(0.1, 0.9, 0.2)
LUXARA_HEAT_STOP(1.0, 0.95, 0.1)
LUXARA_HEAT_STOP(1.0, 0.15, 0.05)
