#pragma once

// Names that are there but are no regular file: a FIFO blocks an open that
// waits, and /dev/zero feeds a reader without end.

#include <sys/stat.h>
#include <unistd.h>

struct SpecialFile {
  const char *name;
  int (*make)(const char *path); // 0 on success
  mode_t type;                   // as lstat sees it
};

inline const SpecialFile Fifo = {"FIFO", [](const char *path) { return mkfifo(path, 0644); }, S_IFIFO};
inline const SpecialFile LinkToDevZero = {"link to /dev/zero",
                                          [](const char *path) { return symlink("/dev/zero", path); }, S_IFLNK};
inline const SpecialFile LinkToDevNull = {"link to /dev/null",
                                          [](const char *path) { return symlink("/dev/null", path); }, S_IFLNK};
inline const SpecialFile Directory = {"directory", [](const char *path) { return mkdir(path, 0755); }, S_IFDIR};
