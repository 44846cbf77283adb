// The fuzz targets' runs, built into the tests for the replay of kept inputs.
#include "../fuzz/runs.cpp"
