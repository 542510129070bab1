// Does nothing; used where only the dispatch itself matters.
[numthreads(1, 1, 1)]
void main() {}
