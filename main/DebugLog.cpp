/*
 * Keeps log lines in a deque under a byte bound and writes them out as one text, with a notice in
 * the place of lines dropped.
 */
#include "DebugLog.h"

#include "FileWrite.h"
#include "SysUtils.h"

namespace {
const AnsiString LineEnd = "\r\n";
}

void TDebugLog::Add(const AnsiString &line) {
  lines_.push_back(line);
  linesBytes_ += line.size() + LineEnd.size();
  // Measured anew each round, as the notice takes bytes too. A first line over the bound stays.
  while (FileBytes() > maxBytes_ && lines_.size() > 1) {
    linesBytes_ -= lines_[1].size() + LineEnd.size();
    lines_.erase(lines_.begin() + 1);
    ++dropped_;
  }
}

size_t TDebugLog::FileBytes() const {
  return linesBytes_ + (dropped_ ? DroppedLine().size() + LineEnd.size() : 0);
}

AnsiString TDebugLog::DroppedLine() const {
  return "... " + IntToStr(static_cast<long long>(dropped_)) + " lines dropped ...";
}

AnsiString TDebugLog::Get(int index) const {
  if (dropped_ && index == 1)
    return DroppedLine();
  // With lines dropped, index 2 is lines_[1].
  size_t at = static_cast<size_t>(dropped_ && index > 1 ? index - 1 : index);
  return lines_.at(at);
}

void TDebugLog::SaveToFile(const AnsiString &path) const {
  AnsiString text;
  for (int i = 0; i < Count(); ++i)
    text += Get(i) + LineEnd;
  WriteFileBytes(path, text);
}
