// Counter 1: the program replaced at runtime; it must never run.
#define COUNTER 1
#include "count_run.hlsli"
