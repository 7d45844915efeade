#pragma once
// The resident memory of this process, for tests of memory given back.

#include <fstream>
#include <string>

namespace quorvel::testing {

// VmRSS in kB, or -1 when it cannot be read.
inline long resident_kb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

}  // namespace quorvel::testing
