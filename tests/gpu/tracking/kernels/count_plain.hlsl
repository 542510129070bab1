// Counter 3: a program nothing is registered for.
#define COUNTER 3
#include "count_run.hlsli"
