#pragma once

#include "AnsiString.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

// A broken invariant stops the run, so libFuzzer keeps the input as a crash.
inline void Require(bool holds, const char *invariant) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
  }
}

// Name tables of a given size whose texts show their index.
template <size_t N> std::array<AnsiString, N> IndexedNames(const char *prefix) {
  std::array<AnsiString, N> names;
  for (size_t i = 0; i < N; ++i)
    names[i] = prefix + std::to_string(i);
  return names;
}
