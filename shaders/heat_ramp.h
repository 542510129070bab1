// The heat map's colour ramp, one stop per decade of luminance from 0.1 nits (black) to 10000
// nits (white), as linear interpolation weights of sRGB codes over 255: black, blue, cyan,
// green, yellow, red, white. Read by the HLSL of the analysis view and by C++ (heat_colour.h);
// the includer defines LUXARA_HEAT_STOP(r, g, b).
LUXARA_HEAT_STOP(0.0, 0.0, 0.0)
LUXARA_HEAT_STOP(0.1, 0.2, 1.0)
LUXARA_HEAT_STOP(0.0, 0.9, 1.0)
LUXARA_HEAT_STOP(0.1, 0.9, 0.2)
LUXARA_HEAT_STOP(1.0, 0.95, 0.1)
LUXARA_HEAT_STOP(1.0, 0.15, 0.05)
LUXARA_HEAT_STOP(1.0, 1.0, 1.0)
