// Counter 2: the replacement of count_replaced.
#define COUNTER 2
#include "count_run.hlsli"
