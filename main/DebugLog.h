#pragma once

#include "AnsiString.h"

#include <deque>

// The in-memory debug log. It keeps its first line (the start line) always;
// past its bound, the bytes of its file, it lets go of the oldest lines after
// it and says how many in their place.
class TDebugLog {
public:
  explicit TDebugLog(size_t maxFileBytes = 64 * 1024 * 1024) : maxBytes_(maxFileBytes) {}
  void Add(const AnsiString &line);
  int Count() const { return static_cast<int>(lines_.size()) + (dropped_ ? 1 : 0); }
  // Line i as it will stand in the file.
  AnsiString Get(int index) const;
  // Every line followed by CR LF, in GBK, in place of any earlier file.
  void SaveToFile(const AnsiString &path) const;

private:
  AnsiString DroppedLine() const;
  // The size of the file SaveToFile writes.
  size_t FileBytes() const;

  size_t maxBytes_;
  size_t linesBytes_ = 0; // of the kept lines, each with its CR LF
  size_t dropped_ = 0;
  std::deque<AnsiString> lines_;
};
