#pragma once

#include "AnsiString.h"

// Gives the file at path (the tool's text, FileNameToGbk) the bytes, in place
// of what it held; every file the tool writes goes through here. The bytes go
// to a new file beside it, synced, that is renamed over it, so that the file
// holds the old or the new bytes whatever happens and a failed write leaves
// it byte for byte as it was. A symbolic link stays a link and its target
// gets the bytes; the file keeps its permission bits and, where the process
// may give them, its owner and group. A file the process may not write is not
// replaced. Each writing process has a temporary name of its own; those that
// writers which are gone left behind are removed. Where the directory takes
// no new file, a file already there is written in place.
//
// Raises EInOutError naming the path, or the temporary name when that is
// taken by something that is not a file; also when the name is there but is
// no regular file (a FIFO is refused at once, never waited on).
void WriteFileBytes(const AnsiString &path, const AnsiString &bytes);
