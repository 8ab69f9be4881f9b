#pragma once

#include "Require.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// A new directory for the whole run, removed when the run ends. In memory
// where the machine has it: the INI layer syncs every write.
inline std::string ScratchDirectory(const char *name) {
  std::filesystem::path base = std::getenv("TMPDIR")                       ? std::getenv("TMPDIR")
                               : std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                                           : "/tmp";
  std::string pattern = (base / (std::string(name) + "-XXXXXX")).string();
  Require(mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
  static std::string made;
  made = pattern;
  std::atexit([] { std::filesystem::remove_all(made); });
  return pattern;
}
