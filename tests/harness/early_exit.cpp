// A test program that ends part-way with status 0, as a stray exit() in a test would: the
// Windows test run must not count it as passed.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(EarlyExit, First) { SUCCEED(); }
TEST(EarlyExit, EndsTheProgram) { std::exit(0); }
TEST(EarlyExit, NeverRuns) { SUCCEED(); }
