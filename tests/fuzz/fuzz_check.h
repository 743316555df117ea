#pragma once
// The invariant checks of the fuzz targets. Unlike assert they hold in every build type, and a
// broken one aborts, which libFuzzer reports with the input that broke it.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                              \
  ((condition) ? (void)0                                                                   \
               : (std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, \
                               #condition),                                                \
                  std::abort()))
