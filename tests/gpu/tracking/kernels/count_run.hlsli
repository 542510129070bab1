// Adds one to the counter COUNTER of a buffer of four each time the program runs, so that a test
// reads back how many dispatches ran which program. Each including file names its own counter,
// which also makes the four programs' bytecode (and so their hashes) differ.
RWByteAddressBuffer counters : register(u0);

// clang-format takes the attribute for C++ and would join the entry point into one line.
// clang-format off
[numthreads(1, 1, 1)]
void main() {
  counters.Store(COUNTER * 4, counters.Load(COUNTER * 4) + 1);
}
// clang-format on
