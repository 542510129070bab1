// Counter 0: the program a dispatch handler is registered for.
#define COUNTER 0
#include "count_run.hlsli"
