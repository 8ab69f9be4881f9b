/*
 * Starts the whole tool against a prepared ZorvicRF.ini and then compares the pub_ variables, the
 * main window, the message boxes and the file. The configuration must be written before StartTool,
 * which reads it; DestroyForms ends the run and, with Debug on, leaves the log file. Tests that
 * need a fresh fixture for another start call TearDown and SetUp themselves, and gtest's own calls
 * around the body keep the pairs matched. Some tests put a FIFO, a device link or an unwritable
 * file in the way and expect one report while the start or the end goes on.
 */
#include "BoundedStep.h"
#include "FileFaults.h"
#include "MainWindowFixture.h"
#include "SpecialFiles.h"

namespace {

using ConfigurationTest = MainWindowTest;

const char *const Ini = "ZorvicRF.ini";

// The variable keeps what was read, with - for a missing key, while the file gets the normalised
// value: HardwareMode is - in memory and 0 on disk.
TEST_F(ConfigurationTest, FirstStartWritesTheThreeKeysInOrder) {
  StartTool();
  EXPECT_EQ(ReadFile(Ini), "[ROZAdado]\r\nPort=-\r\nDebug=False\r\nHardwareMode=0\r\n");
  EXPECT_EQ(pub_CfgPort, "-");
  EXPECT_FALSE(pub_DebugOn);
  EXPECT_EQ(pub_HardwareMode, "-");
  EXPECT_EQ(F_ZQ_16R->btn_OpenPort->Hint(), "自动搜索模式打开COM口");
  EXPECT_EQ(F_ZQ_16R->rg_FlowMode->ItemIndex(), 0);
}

TEST_F(ConfigurationTest, ReadsAndNormalisesEachKey) {
  // In the third row the lower-case section and keys are found and keep their spelling; debug=1 is
  // not TRUE, so False is written, and hardwaremode=2 becomes 0 in the file while the variable
  // stays 2. The fourth row gets its absent key appended, and the fifth loses the blanks and the
  // tab around its values.
  struct Case {
    const char *file;
    const char *expectedFile; // nullptr: the file stays byte for byte
    const char *cfgPort;
    bool debugOn;
    const char *hardwareMode;
    int flowMode;
    const char *hint;
  } cases[] = {
      {"[ROZAdado]\r\nPort=\r\nDebug=False\r\nHardwareMode=0\r\n",
       "[ROZAdado]\r\nPort=-\r\nDebug=False\r\nHardwareMode=0\r\n", "-", false, "0", 0, "自动搜索模式打开COM口"},
      {"[ROZAdado]\r\nPort=com3\r\nDebug=tRuE\r\nHardwareMode=1\r\n", nullptr, "com3", true, "1", 1,
       "配置指定方式打开COM口"},
      {"[rozadado]\r\nport=COM12\r\ndebug=1\r\nhardwaremode=2\r\n",
       "[rozadado]\r\nport=COM12\r\ndebug=False\r\nhardwaremode=0\r\n", "COM12", false, "2", 0,
       "配置指定方式打开COM口"},
      {"[ROZAdado]\r\nPort=com3\r\nDebug=True\r\n", "[ROZAdado]\r\nPort=com3\r\nDebug=True\r\nHardwareMode=0\r\n",
       "com3", true, "-", 0, "配置指定方式打开COM口"},
      {"[ROZAdado]\r\nPort= \r\nDebug= False \r\nHardwareMode=\t0\r\n",
       "[ROZAdado]\r\nPort=-\r\nDebug=False\r\nHardwareMode=0\r\n", "-", false, "0", 0, "自动搜索模式打开COM口"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    TearDown();
    SetUp();
    WriteFile(Ini, c.file);
    StartTool();
    EXPECT_EQ(ReadFile(Ini), c.expectedFile ? c.expectedFile : c.file);
    EXPECT_EQ(pub_CfgPort, c.cfgPort);
    EXPECT_EQ(pub_DebugOn, c.debugOn);
    EXPECT_EQ(pub_HardwareMode, c.hardwareMode);
    EXPECT_EQ(F_ZQ_16R->rg_FlowMode->ItemIndex(), c.flowMode);
    EXPECT_EQ(F_ZQ_16R->btn_OpenPort->Hint(), c.hint);
    app->DestroyForms();
  }
}

TEST_F(ConfigurationTest, WritesBackOnEveryStartButLeavesSettledValuesAlone) {
  WriteFile(Ini, "[ROZAdado]\r\nPort=-\r\nDebug=False\r\nHardwareMode=0\r\n");
  // The start writes the same bytes the file already holds, so comparing contents could not show
  // it. This has to stand between WriteFile and StartTool, so that Written tells of the start
  // alone.
  Unwritten(Ini);
  StartTool();
  EXPECT_TRUE(Written(Ini)) << "the normalised values are written again";
  app->DestroyForms();

  WriteFile(Ini, "[ROZAdado]\r\nPort=com3\r\nDebug=TRUE\r\nHardwareMode=1\r\n");
  Unwritten(Ini);
  StartTool();
  EXPECT_FALSE(Written(Ini)) << "a port name, TRUE and 1 are not written";
}

TEST_F(ConfigurationTest, AFileThatIsNotAnIniFileIsReadAndKeptAroundTheKeys) {
  // The length 12 is given because the text begins with a zero byte, at which the plain
  // constructor would stop and yield an empty string.
  const std::string head = std::string("\x00\xff\xfe binary\r\n", 12) + std::string(1 << 20, 'x') + "\r\n";
  // Absent keys are added at the end of the first matching section, before [other], so the whole
  // tail must come back unchanged, the Debug=TRUE of the second section included.
  const std::string tail = "[other]\r\nkeep=me\r\n[ROZAdado]\r\nDebug=TRUE\r\n";
  WriteFile(Ini, head + "[ROZAdado]\r\nPort=com7\r\nPort=com8\r\n" + tail);
  StartTool();
  EXPECT_EQ(pub_CfgPort, "com7") << "the first of two keys counts";
  EXPECT_FALSE(pub_DebugOn) << "the second section is not read";
  // Compared as a whole without printing a megabyte on failure.
  EXPECT_TRUE(ReadFile(Ini) ==
              head + "[ROZAdado]\r\nPort=com7\r\nPort=com8\r\nDebug=False\r\nHardwareMode=0\r\n" + tail);
}

TEST_F(ConfigurationTest, AProgramDirectoryThatCannotBeWrittenIsReportedOnceAndStartUpGoesOn) {
  // A regular file used as a folder makes the opening fail for root too, whom permission bits
  // would not stop.
  WriteFile("not-a-directory", "x");
  SetProgramDirectory(dir + "/not-a-directory/");
  StartTool();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Zorvic无线");
  EXPECT_NE(boxes[0].text.find("ZorvicRF.ini"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(pub_CfgPort, "-");
  EXPECT_EQ(pub_HardwareMode, "-");
  EXPECT_EQ(pub_BaudNames[4], "9600bps") << "the rest of the creation ran";
  F_ZQ_16R->Show();
  EXPECT_TRUE(F_ZQ_16R->Showing());
}

// A FIFO would block the start in open() and /dev/zero eat memory without end.
TEST_F(ConfigurationTest, AConfigurationThatIsNoRegularFileGivesTheDefaultsAndOneReport) {
  for (const SpecialFile &c : {Fifo, LinkToDevZero}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    boxes.clear();
    const std::string path = dir + "/" + Ini;
    ASSERT_EQ(c.make(path.c_str()), 0);
    {
      // Lives as long as this block, so the bound covers the start and not the checks after it.
      BoundedStep bound;
      StartTool();
    }
    ASSERT_EQ(boxes.size(), 1u) << "the failed write-back is reported once";
    EXPECT_NE(boxes[0].text.find(path + "\". Not a regular file"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(pub_CfgPort, "-");
    EXPECT_FALSE(pub_DebugOn);
    EXPECT_EQ(pub_HardwareMode, "-");
    EXPECT_EQ(F_ZQ_16R->btn_OpenPort->Hint(), "自动搜索模式打开COM口");
    EXPECT_EQ(F_ZQ_16R->rg_FlowMode->ItemIndex(), 0);
    EXPECT_EQ(pub_BaudNames[4], "9600bps") << "the rest of the creation ran";
    struct stat after;
    // lstat looks at the link itself; stat would follow it to /dev/zero and report a character
    // device.
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, c.type) << "left as it was";
    app->DestroyForms();
  }
}

// Started by the test below, as the user of the folder it names, in a
// process of its own.
TEST_F(ConfigurationTest, DISABLED_StartsAsTheUserOfAFolder) {
  const char *folder = getenv("ZORVIC_USER_FOLDER");
  ASSERT_NE(folder, nullptr);
  SetProgramDirectory(std::string(folder) + "/");
  StartTool();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(std::string(folder) + "/" + Ini + "\". Permission denied"), std::string::npos)
      << boxes[0].text;
  // The file can be read though not written, so its values count and not the defaults.
  EXPECT_EQ(pub_CfgPort, "com3");
  EXPECT_EQ(pub_HardwareMode, "2");
}

// His own folder, but a configuration he may not write (read-only, or not
// his): not replaced behind his back.
TEST_F(ConfigurationTest, AConfigurationTheUserMayNotWriteIsReportedAndLeftAsItWas) {
  const std::string folder = dir + "/folder", path = folder + "/" + Ini;
  const uid_t user = geteuid() == 0 ? kUnprivilegedUser : geteuid();
  // HardwareMode=2 is normalised to 0, so the start has something to write back and runs into the
  // refusal.
  const std::string original = "[ROZAdado]\r\nPort=com3\r\nDebug=False\r\nHardwareMode=2\r\n";
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  // Both pairs deny the user writing: 0444 has no write bit even for its owner, and 0644 owned by
  // root lets others only read.
  const std::pair<mode_t, uid_t> files[] = {{0444, user}, {0644, 0}};
  for (const auto &[mode, owner] : files) {
    if (owner != user && geteuid() != 0)
      continue; // only root can give a file to another user
    SCOPED_TRACE(mode);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // The user owns the folder and could rename a new file over the old one whatever its mode, so
    // content, mode and owner are all compared afterwards.
    ASSERT_EQ(chown(folder.c_str(), user, getegid()), 0);
    // The content goes in before chmod, since 0444 would stop a run that is not root.
    WriteFile("folder/" + std::string(Ini), original);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_EQ(chown(path.c_str(), owner, getegid()), 0);

    EXPECT_EQ(RerunAsUnprivilegedUser({"--gtest_also_run_disabled_tests",
                                       "--gtest_filter=ConfigurationTest.DISABLED_StartsAsTheUserOfAFolder"},
                                      "ZORVIC_USER_FOLDER", folder),
              0)
        << "the start as the user failed: its output stands above";
    EXPECT_EQ(ReadFile("folder/" + std::string(Ini)), original);
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary file left";
  }
}

TEST_F(ConfigurationTest, DebugLogWritesTwoLinesInGbkWithCrLfOnlyWhenOn) {
  WriteFile(Ini, "[ROZAdado]\r\nDebug=TRUE\r\n");
  StartTool();
  // The closing line comes with DestroyForms, so the log is read after it.
  app->DestroyForms();
  std::string log = ReadFile("Log20251221-103045.log");
  EXPECT_EQ(log, "10:30:45 ★-----------------系统启动.\r\n10:30:45 ★系统关闭.\r\n");

  TearDown();
  SetUp();
  StartTool();
  EXPECT_EQ(pub_DebugLog->Count(), 0) << "with the log off no line is recorded";
  app->DestroyForms();
  EXPECT_FALSE(std::filesystem::exists(dir + "/Log20251221-103045.log"));
  EXPECT_EQ(pub_DebugLog, nullptr) << "the list is released at the end";
}

TEST_F(ConfigurationTest, ALogFileNameThatIsAFifoIsReportedAndTheEndGoesOn) {
  WriteFile(Ini, "[ROZAdado]\r\nDebug=TRUE\r\n");
  const std::string log = dir + "/Log20251221-103045.log";
  // Opening a FIFO for writing waits for a reader, and here there is none; hence the bound around
  // DestroyForms.
  ASSERT_EQ(Fifo.make(log.c_str()), 0);
  StartTool();
  {
    BoundedStep bound;
    app->DestroyForms();
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(log + "\". Not a regular file"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(pub_DebugLog, nullptr) << "the list is released all the same";
}

// The bound is on the file: each line with its CR LF, and the line that
// counts the dropped ones.
TEST(DebugLog, ItsFileNeverPassesTheBound) {
  char pattern[] = "/tmp/debuglog-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/Log.log";
  auto saved = [&](const TDebugLog &log) {
    log.SaveToFile(path);
    return std::filesystem::file_size(path);
  };
  const size_t bound = 7 + 9 * 10; // "start" and nine lines of 8 bytes, each with CR LF
  TDebugLog log(bound);
  log.Add("start");
  for (int i = 0; i < 9; ++i)
    log.Add("line 00" + std::to_string(i));
  EXPECT_EQ(saved(log), bound) << "exactly at the bound nothing is dropped";
  EXPECT_EQ(log.Count(), 10);

  for (int i = 9; i < 300; ++i) {
    log.Add("line " + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i));
    ASSERT_LE(saved(log), bound) << "after line " << i;
  }
  EXPECT_EQ(log.Get(0), "start");
  EXPECT_EQ(log.Get(log.Count() - 1), "line 299");
  int kept = log.Count() - 2;
  EXPECT_EQ(log.Get(1), "... " + std::to_string(300 - kept) + " lines dropped ...");
  EXPECT_EQ(log.Get(2), "line " + std::to_string(300 - kept));
  std::filesystem::remove_all(pattern);
}

} // namespace
