/*
 * Runs TIniFile against real files and IniText against strings in memory. Each fixture test gets a
 * fresh directory under /tmp and one ini path in it. A typical test lays down exact bytes with
 * WriteAll, goes through TIniFile, then compares the bytes from ReadAll, and often the listing
 * from Entries, so that a changed line ending or a left-over temporary file shows up. System
 * errors are provoked with permission bits, a file size limit, special files and symbolic links.
 * Tests that lock the directory unlock it before their checks, since TearDown has to delete what
 * is inside.
 */
#include "BoundedStep.h"
#include "Exceptions.h"
#include "FileFaults.h"
#include "IniFile.h"
#include "SpecialFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Binary mode and the buffer copy keep CR, LF and NUL bytes as they are. A file that cannot be
// opened gives "", the same as an empty file.
std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Truncates a file that is there and follows a symbolic link to its target. The stream is a
// temporary, so it is flushed and closed at the end of the statement, before the caller's next
// step opens the file.
void WriteAll(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Names come in the order readdir gives, which is unspecified, so a caller expecting more than one
// has to sort. Hidden names are kept, so a temporary file starting with a dot would be seen too.
// The directory must exist.
std::vector<std::string> Entries(const std::string &directory) {
  std::vector<std::string> names;
  DIR *dir = opendir(directory.c_str());
  while (dirent *entry = readdir(dir))
    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
      names.push_back(entry->d_name);
  closedir(dir);
  return names;
}

// The explicit length 12 is needed because the first byte is NUL, where a plain C string would
// end. The line has an = in it, so the write cases treat it as a key line: a new key goes after
// it.
const std::string kJunkLine("\x00\x01\xff\x80[=]\x1a\x00;=\x7f", 12);
// 1 << 20 is 1,048,576 characters without any =, so this line is never a key line, however long it
// is.
const std::string kMegabyteLine(1 << 20, 'M');

class IniFileTest : public testing::Test {
protected:
  // mkdtemp writes the chosen name over the X's, hence a local array and not a literal. Only the
  // directory is made; the ini file does not exist until a test or a write creates it.
  void SetUp() override {
    char pattern[] = "/tmp/inifile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/ZorvicRF.ini";
  }
  // rm deletes symbolic links themselves, not what they point to.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string dir_;
  std::string path_;
};

struct ReadCase {
  const char *name;
  std::string file;
  std::string section, key;
  std::string expected; // "<default>" when the default comes back
};

TEST_F(IniFileTest, ReadsByProfileRules) {
  // Blanks are cut at both ends of names and values but kept inside: "\t k \t= \t a b \t" gives "a
  // b". A key with nothing after = is present and reads as "", not as the default. When a section
  // occurs twice the search ends with the first, even if only the second holds the key.
  const std::vector<ReadCase> cases = {
      {"plain", "[S]\r\nk=v\r\n", "S", "k", "v"},
      {"section and key in other letter case", "[rozAdado]\r\nPORT=com3\r\n", "ROZAdado", "Port", "com3"},
      {"blanks around names and value", " [ S ] \r\n\t k \t= \t a b \t\r\n", "S", "k", "a b"},
      {"nothing after =", "[S]\r\nk=\r\n", "S", "k", ""},
      {"only blanks after =", "[S]\r\nk=   \r\n", "S", "k", ""},
      {"value holding =", "[S]\nk=a=b\n", "S", "k", "a=b"},
      {"LF endings, last line without one", "[S]\nx=1\nk=v", "S", "k", "v"},
      {"GBK bytes in value", "[S]\nk=\xd6\xd0\xce\xc4\n", "S", "k", "\xd6\xd0\xce\xc4"},
      {"text after the closing bracket", "[S] ; note\nk=v\n", "S", "k", "v"},
      {"missing section", "[A]\nk=v\n", "S", "k", "<default>"},
      {"missing key", "[S]\nother=v\n", "S", "k", "<default>"},
      {"key in another section", "[S]\n[A]\nk=v\n", "S", "k", "<default>"},
      {"key before any section", "k=v\n[S]\n", "S", "k", "<default>"},
      {"comment line", "[S]\n;k=v\n", "S", "k", "<default>"},
      {"unclosed bracket is no section", "[S\nk=v\n", "S", "k", "<default>"},
      {"name is not a prefix", "[S]\nkey=v\n", "S", "k", "<default>"},
      {"key twice: the first", "[S]\nk=1\nK=2\n", "S", "k", "1"},
      {"section twice: the first", "[S]\nk=1\n[s]\nk=2\n", "S", "k", "1"},
      {"section twice: only the first is searched", "[S]\n[S]\nk=2\n", "S", "k", "<default>"},
      {"binary junk and NUL bytes", "[S]\n" + kJunkLine + "\nk=v\n", "S", "k", "v"},
      {"a megabyte line", "[S]\r\n" + kMegabyteLine + "\r\nk=v\r\n", "S", "k", "v"},
      {"empty file", "", "S", "k", "<default>"},
  };
  for (const ReadCase &c : cases) {
    // The same path is overwritten for each case and a new TIniFile reads it, so nothing carries
    // over from the case before.
    WriteAll(path_, c.file);
    EXPECT_EQ(TIniFile(path_).ReadString(c.section, c.key, "<default>"), c.expected) << c.name;
  }
}

TEST_F(IniFileTest, MissingOrUnreadableFileReadsTheDefault) {
  // Reading does not raise for either path; the write tests below expect an exception for a
  // directory.
  EXPECT_EQ(TIniFile(path_).ReadString("S", "k", "-"), "-");
  EXPECT_EQ(TIniFile(dir_).ReadString("S", "k", "-"), "-"); // a directory
}

// before and after are the bytes of the whole file, so a case also proves that the other lines
// were left as they were.
struct WriteCase {
  const char *name;
  std::string before;
  std::string section, key, value;
  std::string after;
};

TEST_F(IniFileTest, WriteChangesOnlyWhatItMust) {
  // Replacing a value touches just the bytes between = and the line's own ending. An inserted line
  // ends in CR LF even in a file of LF lines, and a last line without an ending gets one first:
  // "[S]\nk=1" becomes "[S]\nk=1\r\nn=2\r\n". A new key goes after the last line holding =, so
  // blank lines and comments before the next section stay where they are.
  const std::vector<WriteCase> cases = {
      {"replaces all after = in place, keeping the name's blanks and spelling and the ending",
       "; top\r\n[A]\nPort=1\n\n[s]\r\n  PORT = com3  \r\nDebug=True\n", "S", "Port", "-",
       "; top\r\n[A]\nPort=1\n\n[s]\r\n  PORT =-\r\nDebug=True\n"},
      {"a value of blanks goes whole", "[S]\r\nPort= \r\nk=\t a b \t\n", "S", "Port", "-",
       "[S]\r\nPort=-\r\nk=\t a b \t\n"},
      {"a CR at the very end stays the ending", "[S]\nk= 1 \r", "S", "k", "2", "[S]\nk=2\r"},
      {"replaces an empty value", "[S]\nk=\nz=1", "S", "k", "v", "[S]\nk=v\nz=1"},
      {"new key after the section's last key line", "[S]\nk=1\nodd line\n\n; c\n[B]\nx=1\n", "S", "n", "2",
       "[S]\nk=1\nn=2\r\nodd line\n\n; c\n[B]\nx=1\n"},
      {"new key right after a header without keys", "[S]\n\n[B]\nx=1", "S", "n", "2", "[S]\nn=2\r\n\n[B]\nx=1"},
      {"new key after a last line without ending", "[S]\nk=1", "S", "n", "2", "[S]\nk=1\r\nn=2\r\n"},
      {"new key after a header without ending", "[S]", "S", "n", "2", "[S]\r\nn=2\r\n"},
      {"new section at the end", "[A]\r\nx=1\r\n", "S", "n", "2", "[A]\r\nx=1\r\n[S]\r\nn=2\r\n"},
      {"new section after a last line without ending", "[A]\nx=1", "S", "n", "2", "[A]\nx=1\r\n[S]\r\nn=2\r\n"},
      {"key twice: the first is written", "[S]\nk=1\nk=2\n", "S", "k", "9", "[S]\nk=9\nk=2\n"},
      {"section twice: the first gets the new key", "[S]\nk=1\n[S]\nn=2\n", "S", "n", "9",
       "[S]\nk=1\nn=9\r\n[S]\nn=2\n"},
      {"binary junk, a megabyte line, LF and CR LF endings",
       "[T]\n" + kJunkLine + "\n[S]\r\n" + kMegabyteLine + "\nk=1\r\n" + kJunkLine, "S", "k", "22",
       "[T]\n" + kJunkLine + "\n[S]\r\n" + kMegabyteLine + "\nk=22\r\n" + kJunkLine},
      {"new key among junk", "[S]\n" + kJunkLine + "\n" + kMegabyteLine, "S", "n", "2",
       "[S]\n" + kJunkLine + "\nn=2\r\n" + kMegabyteLine},
  };
  for (const WriteCase &c : cases) {
    WriteAll(path_, c.before);
    TIniFile(path_).WriteString(c.section, c.key, c.value);
    EXPECT_TRUE(ReadAll(path_) == c.after) << c.name; // no dump of a megabyte on failure
  }
}

TEST_F(IniFileTest, FirstWritesCreateFileSectionAndKeysInOrder) {
  TIniFile ini(path_);
  // No file exists yet, so this write creates file, section and key; the next two append below the
  // last key line.
  ini.WriteString("ROZAdado", "Port", "-");
  ini.WriteString("ROZAdado", "Debug", "False");
  ini.WriteInteger("ROZAdado", "HardwareMode", 0);
  EXPECT_EQ(ReadAll(path_), "[ROZAdado]\r\nPort=-\r\nDebug=False\r\nHardwareMode=0\r\n");
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"ZorvicRF.ini"});
}

TEST_F(IniFileTest, WrittenValuesReadBack) {
  // Port comes twice, so its second write has to replace the first value. None of the values
  // starts or ends with a blank, since reading would cut it off.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"Port", "/dev/ttyUSB0"}, {"Debug", ""}, {"Text", "\xd6\xd0\xce\xc4 a=b"}, {"Port", "com3"}};
  TIniFile ini(path_);
  for (const auto &[key, value] : values) {
    ini.WriteString("Main", key, value);
    EXPECT_EQ(ini.ReadString("MAIN", key, "<default>"), value) << key;
  }
  ini.WriteInteger("Main", "Mode", -12);
  EXPECT_EQ(ini.ReadString("main", "mode", ""), "-12");
}

TEST_F(IniFileTest, WritesThroughTwoObjectsKeepEachOther) {
  // Each write must start from what the file holds now. If first worked from a copy kept since its
  // own write, its second write would drop the B that second added.
  TIniFile first(path_), second(path_);
  first.WriteString("S", "A", "1");
  second.WriteString("S", "B", "2");
  first.WriteString("S", "A", "3");
  EXPECT_EQ(ReadAll(path_), "[S]\r\nA=3\r\nB=2\r\n");
}

TEST_F(IniFileTest, WriteKeepsTheFilePermissions) {
  WriteAll(path_, "[S]\nk=1\n");
  chmod(path_.c_str(), 0600);
  TIniFile(path_).WriteString("S", "k", "2");
  // The mask 07777 drops the file type bits and leaves the permissions. A write that goes through
  // a new file has to carry the old mode over to it.
  struct stat after;
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
}

// The message of the EInOutError that the write raised, or "" when none.
std::string WriteError(TIniFile &ini, const std::string &key = "k", const std::string &value = "2") {
  // Only EInOutError is caught. An exception of another type leaves the function and fails the
  // test, so the type is checked along with the message.
  try {
    ini.WriteString("S", key, value);
  } catch (const EInOutError &e) {
    return e.Message();
  }
  return "";
}

TEST_F(IniFileTest, UnwritableDirectoryRaisesAndLeavesTheFileAlone) {
  const std::string original = "[S]\nk=1\n; stays\n";
  WriteAll(path_, original);
  chmod(path_.c_str(), 0444); // nor the file, whoever runs the test
  // Both modes are needed: with the directory writable a new file could take the old one's place,
  // and with the file writable it could be written in place. 0555 also lets other users into the
  // directory, which mkdtemp made with mode 0700.
  chmod(dir_.c_str(), 0555);
  // Permission bits do not bind root, so the write has to run as another user for them to count.
  std::string message = AsUnprivilegedUser([this] {
    TIniFile ini(path_);
    return WriteError(ini);
  });
  chmod(dir_.c_str(), 0755);

  EXPECT_NE(message.find("\"" + path_ + "\""), std::string::npos) << message;
  EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
  EXPECT_EQ(ReadAll(path_), original);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"ZorvicRF.ini"});
}

// A user who made only the file writable keeps a working tool.
TEST_F(IniFileTest, AWritableFileInADirectoryThatTakesNoNewFileIsWrittenInPlace) {
  WriteAll(path_, "[S]\r\nPort= \r\n; stays\n");
  // The write bit for others lets the unprivileged user write the file whoever owns it.
  chmod(path_.c_str(), 0666);
  chmod(dir_.c_str(), 0555);
  std::string message = AsUnprivilegedUser([this] {
    TIniFile ini(path_);
    // One write replaces a value and the other inserts a line. The operands of + may run in either
    // order, but the file ends up the same, as Debug goes below Port both ways.
    return WriteError(ini, "Port", "-") + WriteError(ini, "Debug", "False");
  });
  chmod(dir_.c_str(), 0755);

  EXPECT_EQ(message, "");
  EXPECT_EQ(ReadAll(path_), "[S]\r\nPort=-\r\nDebug=False\r\n; stays\n");
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"ZorvicRF.ini"});
}

TEST_F(IniFileTest, WriteFailingHalfwayLeavesTheFileAloneAndNoTempFile) {
  // The file is 8 + 65536 + 1 = 65545 bytes, so a limit of 4096 lets a write begin and stops it
  // partway.
  const std::string original = "[S]\nk=1\n" + std::string(64 * 1024, 'x') + "\n";
  WriteAll(path_, original);
  TIniFile ini(path_);
  std::string message;
  {
    // The inner block ends this object's life before the checks below.
    FileSizeLimit limit(4096);
    message = WriteError(ini);
  }

  EXPECT_NE(message.find(path_), std::string::npos) << message;
  EXPECT_NE(message.find("File too large"), std::string::npos) << message;
  EXPECT_TRUE(ReadAll(path_) == original);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"ZorvicRF.ini"});
}

TEST_F(IniFileTest, WriteToAPathThatCannotBeReadRaises) {
  TIniFile missingDirectory(dir_ + "/none/x.ini");
  EXPECT_NE(WriteError(missingDirectory).find("No such file or directory"), std::string::npos);
  TIniFile directory(dir_);
  EXPECT_NE(WriteError(directory).find("Is a directory"), std::string::npos);
}

// A FIFO would block the open and a device feed bytes without end: neither
// is read nor replaced, and the write says why.
TEST_F(IniFileTest, OnlyARegularFileIsReadAndNothingElseIsWrittenOver) {
  for (const SpecialFile &c : {Fifo, LinkToDevZero, LinkToDevNull}) {
    SCOPED_TRACE(c.name);
    // Removes a link itself, not its target, and does nothing in the first round, when the path is
    // free.
    std::filesystem::remove(path_);
    ASSERT_EQ(c.make(path_.c_str()), 0);
    TIniFile ini(path_);
    std::string value, message;
    {
      // Both calls run within this object's life, since either could otherwise wait forever.
      BoundedStep bound;
      value = ini.ReadString("S", "k", "<default>");
      message = WriteError(ini);
    }
    EXPECT_EQ(value, "<default>");
    EXPECT_NE(message.find("\"" + path_ + "\". Not a regular file"), std::string::npos) << message;
    struct stat after;
    // lstat looks at the link itself where stat would follow it, so a link replaced by a plain
    // file is noticed.
    ASSERT_EQ(lstat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, c.type);
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"ZorvicRF.ini"});
  }
}

TEST_F(IniFileTest, AFiftyMegabyteFileIsStillReadAndWritten) {
  // 50 << 20 is 52,428,800 bytes in one line, with the key behind it, so a read that stops early
  // would miss the key.
  const std::string filler(50 << 20, 'x');
  WriteAll(path_, "[S]\r\n" + filler + "\r\nk=1\r\n");
  TIniFile ini(path_);
  EXPECT_EQ(ini.ReadString("S", "k", "<default>"), "1");
  ini.WriteString("S", "k", "2");
  EXPECT_TRUE(ReadAll(path_) == "[S]\r\n" + filler + "\r\nk=2\r\n");
}

TEST_F(IniFileTest, ASymbolicLinkStaysALinkAndItsTargetGetsTheNewText) {
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> links; // name in the directory, what it points to
    bool targetThere;
  } cases[] = {
      {"relative link", {{"ZorvicRF.ini", "real/target.ini"}}, true},
      {"absolute link", {{"ZorvicRF.ini", dir_ + "/real/target.ini"}}, true},
      {"chain of links", {{"ZorvicRF.ini", "hop"}, {"hop", "real/target.ini"}}, true},
      {"link to a file not there yet", {{"ZorvicRF.ini", "real/target.ini"}}, false},
  };
  const std::string target = dir_ + "/real/target.ini";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left. A link is deleted as a link, and the real directory goes
    // as an entry of its own.
    for (const std::string &name : Entries(dir_))
      std::filesystem::remove_all(dir_ + "/" + name);
    mkdir((dir_ + "/real").c_str(), 0755);
    if (c.targetThere) {
      WriteAll(target, "[S]\r\nk=1\r\n");
      // 0600 differs from the 0644 expected of a newly made target, so the check below can tell a
      // kept mode from a fresh one.
      chmod(target.c_str(), 0600);
    }
    for (const auto &[name, pointsTo] : c.links)
      ASSERT_EQ(symlink(pointsTo.c_str(), (dir_ + "/" + name).c_str()), 0);

    TIniFile(path_).WriteString("S", "k", "2");

    for (const auto &[name, pointsTo] : c.links) {
      std::error_code error;
      // With an error code, read_symlink returns an empty path when the name is no longer a link,
      // so the comparison fails and nothing is thrown.
      EXPECT_EQ(std::filesystem::read_symlink(dir_ + "/" + name, error), pointsTo) << name;
    }
    EXPECT_EQ(ReadAll(target), "[S]\r\nk=2\r\n");
    struct stat status;
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.targetThere ? 0600u : 0644u);
    EXPECT_EQ(Entries(dir_ + "/real"), std::vector<std::string>{"target.ini"});
  }
}

TEST_F(IniFileTest, WhatAnInterruptedWriteLeftIsReplacedByTheNextWrite) {
  WriteAll(path_, "[S]\r\nk=1\r\n");
  const std::string victim = dir_ + "/victim";
  WriteAll(victim, "keep");
  const std::string stale = TemporaryNameOf(path_, EndedProcess());
  const std::vector<std::pair<const char *, std::function<void()>>> leftovers = {
      {"a half-written file", [&] { WriteAll(stale, "[S]\r\nk="); }},
      {"a link to another file", [&] { ASSERT_EQ(symlink(victim.c_str(), stale.c_str()), 0); }},
      {"nothing", [] {}},
  };
  int value = 1;
  for (const auto &[name, leave] : leftovers) {
    SCOPED_TRACE(name);
    leave();
    // The values run 2, 3, 4, so each differs from what the file holds and a write that did
    // nothing would be caught.
    TIniFile(path_).WriteString("S", "k", std::to_string(++value));
    EXPECT_EQ(ReadAll(path_), "[S]\r\nk=" + std::to_string(value) + "\r\n");
    std::vector<std::string> entries = Entries(dir_);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"ZorvicRF.ini", "victim"}));
    EXPECT_EQ(ReadAll(victim), "keep");
  }
}

// Whatever the text around it, a written value reads back and a second write
// of the same value changes nothing.
TEST(IniTextTest, WrittenValueReadsBackFromAnyText) {
  // The pieces are what the parser reacts to, with both letter cases of the section and key. The
  // NUL needs the count constructor, since "\0" as a literal would make an empty string.
  const std::vector<std::string> pieces = {"[", "]", "S",  "s",    "k", "K", "=", "\n", "\r", std::string(1, '\0'),
                                           ";", " ", "\t", "\xff", "v"};
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(20240601);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Between 0 and 23 pieces, so the empty text comes up as well.
    for (int n = random() % 24; n > 0; --n)
      text += pieces[random() % pieces.size()];
    std::string written = IniText::WithValue(text, "S", "k", "value");
    // Asks in the opposite letter case to the write, so matching without regard to case is tested
    // on each text.
    ASSERT_EQ(IniText::Find(written, "s", "K"), "value") << testing::PrintToString(text);
    ASSERT_EQ(IniText::WithValue(written, "S", "k", "value"), written) << testing::PrintToString(text);
  }
}

} // namespace
