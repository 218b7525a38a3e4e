#pragma once

#include <cstdio>
#include <cstdlib>

namespace trovane {

// A broken invariant must stop the run as a crash, so that libFuzzer keeps the input that
// caused it; assert() would vanish in the optimised build the fuzzers are made in.
inline void FuzzCheck(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

}  // namespace trovane
