/*
 * A bounded line store: adding trims from the second line on, and reading shows a count line at
 * index 1 once anything was dropped.
 */
#include "DebugLog.h"

#include "Strings.h"
#include "SysUtils.h"

void TDebugLog::Add(const AnsiString &line) {
  lines_.push_back(line);
  bytes_ += line.size();
  while (bytes_ > maxBytes_ && lines_.size() > 2) {
    bytes_ -= lines_[1].size();
    lines_.erase(lines_.begin() + 1);
    ++dropped_;
  }
}

AnsiString TDebugLog::DroppedLine() const {
  return "... " + IntToStr(static_cast<long long>(dropped_)) + " lines dropped ...";
}

AnsiString TDebugLog::Get(int index) const {
  if (dropped_ && index == 1)
    return DroppedLine();
  // With drops, index 1 is the made-up line, so index 2 reads lines_[1].
  size_t at = static_cast<size_t>(dropped_ && index > 1 ? index - 1 : index);
  return lines_.at(at);
}

void TDebugLog::SaveToFile(const AnsiString &path) const {
  AnsiString text;
  for (int i = 0; i < Count(); ++i)
    text += Get(i) + "\r\n";
  WriteFileBytes(path, text);
}
