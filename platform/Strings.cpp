#include "Strings.h"

#include "Exceptions.h"
#include "RegularFile.h"
#include "SysUtils.h"

#include <fcntl.h>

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

void WriteFileBytes(const AnsiString &path, const AnsiString &bytes) {
  RegularFile file(path, O_WRONLY | O_CREAT);
  if (!file.IsOpen())
    throw EInOutError("Cannot create file \"" + path + "\". " + FileErrorText(file.Error()));
  if (!file.Overwrite(bytes) || !file.Close())
    throw EInOutError("Cannot write file \"" + path + "\". " + FileErrorText(file.Error()));
}
