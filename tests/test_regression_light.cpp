// The light scene's fuzz run, built into the tests for the replay of kept
// inputs (its own file: the light scene's names clash with the tunnels').
#include "../fuzz/run_light.cpp"
