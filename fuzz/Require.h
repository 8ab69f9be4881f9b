#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant stops the run, so libFuzzer keeps the input as a crash.
inline void Require(bool holds, const char *invariant) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
  }
}
