#pragma once

#include "AnsiString.h"

#include <deque>

// The in-memory debug log. It keeps its first line (the start line) always;
// past its bound it lets go of the oldest lines after it and says how many.
class TDebugLog {
public:
  explicit TDebugLog(size_t maxBytes = 64 * 1024 * 1024) : maxBytes_(maxBytes) {}
  void Add(const AnsiString &line);
  int Count() const { return static_cast<int>(lines_.size()) + (dropped_ ? 1 : 0); }
  // Line i as it will stand in the file.
  AnsiString Get(int index) const;
  // Every line followed by CR LF, in GBK, in place of any earlier file.
  void SaveToFile(const AnsiString &path) const;

private:
  AnsiString DroppedLine() const;

  size_t maxBytes_;
  size_t bytes_ = 0;
  size_t dropped_ = 0;
  std::deque<AnsiString> lines_;
};
