// The command line of the benchmark programs that take their own arguments rather than Google
// Benchmark's: `--help` prints the usage on standard output and ends well; an argument the
// program cannot take prints it on standard error and ends with 2.
#pragma once

#include "../tools/common/Arguments.h"

#include <cstdio>

namespace krx::bench {

// True, with the usage printed, when the only argument asks for it (`--help` or `-h`).
inline bool AnswerHelp(int argc, char **argv, const char *usage) {
  if (!tool::AsksForHelp(argc, argv))
    return false;
  std::fputs(usage, stdout);
  return true;
}

inline int UsageError(const char *usage) {
  std::fputs(usage, stderr);
  return 2;
}

} // namespace krx::bench
