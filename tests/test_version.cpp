/*
 * Checks how the version text is read from an executable. VersionTextTest makes a temporary folder
 * for each test, copies /bin/true into it and has objcopy attach a built version record as the
 * .fileversion section, so the reader works on real executables. The cases fill their records
 * through VersionRecordBuilder; the last test reads the program named by ZORVIC_SETUP_EXE instead.
 */
#include "U_Lib.h"
#include "VersionInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

class VersionTextTest : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/version-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string CopyOfTrue(const std::string &name) {
    std::string path = dir_ + "/" + name;
    EXPECT_EQ(std::system(("cp /bin/true '" + path + "'").c_str()), 0);
    return path;
  }

  // A real executable carrying the record, stored as the build stores it.
  std::string ExecutableWith(const std::string &name, const std::string &record) {
    std::string path = CopyOfTrue(name);
    // The stream is a temporary and closes at the end of the statement, so the record is on disk
    // before objcopy reads it.
    std::ofstream(path + ".rec", std::ios::binary) << record;
    std::string command = std::string(ZORVIC_OBJCOPY) + " --add-section .fileversion='" + path +
                          ".rec' --set-section-flags .fileversion=noload,readonly '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }

  std::string dir_;
};

TEST_F(VersionTextTest, FileWithoutRecordGivesNoVer) {
  std::ofstream(dir_ + "/text") << "not an executable\n";
  for (const std::string &path : {CopyOfTrue("true"), dir_ + "/text", dir_ + "/missing", dir_})
    EXPECT_EQ(FileVersionText(path), "NoVer.") << path;
  EXPECT_EQ(GetExeFileVersion(), "NoVer."); // the test program has no record
}

struct RecordCase {
  const char *name;
  std::function<void(VersionRecordBuilder &)> fill;
  std::string expected;
};

TEST_F(VersionTextTest, FileVersionComesFromTheFirstTranslationOnly) {
  // A record that is present but holds no version under its first translation gives an empty text;
  // NoVer. is kept for files without a record.
  const std::vector<RecordCase> cases = {
      {"upper-case table found by the lower-case path",
       [](VersionRecordBuilder &r) {
         // Language 0804 and code page 03a8 (936, GBK) give the path 080403a8, which must match
         // the table 080403A8 whatever the case of the letters.
         r.AddTranslation(0x0804, 0x03a8);
         r.AddString("080403A8", "ProductName", "x");
         r.AddString("080403A8", "FileVersion", "2.1.19.668");
       },
       "2.1.19.668"},
      {"other language and code page",
       [](VersionRecordBuilder &r) {
         r.AddTranslation(0x0409, 0x04b0);
         r.AddString("040904b0", "FileVersion", "1.0");
       },
       "1.0"},
      {"first translation lacks FileVersion, second has it",
       [](VersionRecordBuilder &r) {
         r.AddTranslation(0x0409, 0x04b0);
         r.AddTranslation(0x0804, 0x03a8);
         r.AddString("040904B0", "ProductName", "x");
         r.AddString("080403A8", "FileVersion", "2.1.19.668");
       },
       ""},
      {"no translation table",
       [](VersionRecordBuilder &r) {
         r.AddString("080403A8", "FileVersion", "2.1.19.668");
         r.AddString("", "FileVersion", "empty table name");
       },
       ""},
      {"a record with nothing in it", [](VersionRecordBuilder &) {}, ""},
  };
  // The number gives each case a file of its own: case0, case1 and so on.
  int n = 0;
  for (const RecordCase &c : cases) {
    VersionRecordBuilder record;
    c.fill(record);
    EXPECT_EQ(FileVersionText(ExecutableWith("case" + std::to_string(n++), record.Bytes())), c.expected) << c.name;
  }
}

TEST(VersionTextOfTheProgram, IsTheProjectVersion) {
  EXPECT_EQ(FileVersionText(ZORVIC_SETUP_EXE), "2.1.19.668");
}

} // namespace
