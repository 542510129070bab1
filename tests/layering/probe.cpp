// Includes the one header its target names (LUXARA_PROBE_HEADER) and nothing else. Built in a
// target that links the header's layer it compiles; built in one that does not, it must fail.
#include LUXARA_PROBE_HEADER
