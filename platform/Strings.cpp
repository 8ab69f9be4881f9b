#include "Strings.h"

#include "Exceptions.h"
#include "FileWrite.h"
#include "SysUtils.h"

AnsiString TStrings::Text() const {
  AnsiString text;
  for (int i = 0; i < Count(); ++i)
    text += Get(i) + "\r\n";
  return text;
}

void TStrings::SaveToFile(const AnsiString &path) const {
  WriteFileBytes(path, Text());
}

void TStrings::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
}

AnsiString TStringList::Get(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}
