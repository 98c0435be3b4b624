// A test program that says something and then never ends: the Windows test run must end it and
// show what it said.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

TEST(Hang, SaysHelloAndWaitsForever) {
  std::printf("hello from the hung program\n");
  std::fflush(stdout);
  // Then a file says it has spoken, for whoever waits to stop it.
  if (const char* spoke = std::getenv("HARNESS_SPOKE")) std::fclose(std::fopen(spoke, "w"));
  Sleep(INFINITE);
}
