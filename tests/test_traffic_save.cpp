/*
 * Drives the main window's controls, then checks the files on disk, the status text, the error
 * boxes and the windows that open. TrafficSaveTest starts the tool for each test, and the save
 * tests fill the list mmo1, click btn5 and read DataSave.txt back from dir. Tests of a failing
 * save put a known text in the status panel first, so an untouched panel can be told from a
 * rewritten one. WebLinkTest adds a fake opener on the PATH to the same fixture.
 */
#include "BoundedStep.h"
#include "FileFaults.h"
#include "MainWindowFixture.h"
#include "PseudoTerminal.h"
#include "SpecialFiles.h"
#include "WhileModal.h"

#include <QString>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

class TrafficSaveTest : public MainWindowTest {
protected:
  // The tool is already running when a test body begins, so a test that must prepare the program
  // folder before start-up uses MainWindowTest directly, as the folder-name test below does.
  void SetUp() override {
    MainWindowTest::SetUp();
    StartTool();
  }
  TF_ZQ_16R &w() const { return *F_ZQ_16R; }
  void Save() { w().btn5->Click(); }
  // Built from dir, so it matches only while pub_AppPath still points there.
  AnsiString SavedStatus() const { return "数据已经保存在：" + dir + "/DataSave.txt"; }
};

TEST_F(TrafficSaveTest, EmptyListSavesAZeroByteFile) {
  Save();
  EXPECT_TRUE(std::filesystem::exists(dir + "/DataSave.txt"));
  EXPECT_EQ(ReadFile("DataSave.txt"), "");
  EXPECT_EQ(Status(), SavedStatus());
}

TEST_F(TrafficSaveTest, EachSaveWritesTheWholeListAnewInGbkWithCrLf) {
  // The old file is far longer than the new list; a save that did not cut it would leave x's
  // behind the last line.
  WriteFile("DataSave.txt", std::string(4096, 'x'));
  w().mmo1->Lines()->Add("10:30:45 Send:AA 5C 00");
  w().mmo1->Lines()->Add("10:30:45█Rec:AA 5C ");
  Save();
  EXPECT_EQ(ReadFile("DataSave.txt"), "10:30:45 Send:AA 5C 00\r\n10:30:45\xA8\x80Rec:AA 5C \r\n");

  // The checksum tool on the empty sent-frame box adds its three lines.
  w().btn7->Click();
  Save();
  // The block character in this literal is the same two bytes, A8 80, as spelled out above. The
  // first two lines appear once, so the second save replaced the file and did not append.
  EXPECT_EQ(ReadFile("DataSave.txt"),
            "10:30:45 Send:AA 5C 00\r\n10:30:45█Rec:AA 5C \r\n总和0\r\n余数0\r\n校验码:00\r\n");
  EXPECT_EQ(Status(), SavedStatus());
}

TEST_F(TrafficSaveTest, AFileThatCannotBeWrittenGoesToTheErrorReport) {
  // Nothing creates this directory, so the file cannot be created in it.
  pub_AppPath = dir + "/missing/";
  w().stat1->Panel(5)->SetText("earlier");
  Save();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(dir + "/missing/DataSave.txt"), AnsiString::npos) << boxes[0].text;
  EXPECT_EQ(Status(), "earlier");
}

// A FIFO would block the GUI thread in open() for ever.
TEST_F(TrafficSaveTest, ADataSaveTxtThatIsNoRegularFileIsReportedAtOnceAndLeftAsItIs) {
  const std::pair<SpecialFile, const char *> cases[] = {
      {Fifo, "Not a regular file"}, {LinkToDevNull, "Not a regular file"}, {Directory, "Is a directory"}};
  const std::string path = dir + "/DataSave.txt";
  w().mmo1->Lines()->Add("10:30:45 Send:AA 5C 00");
  for (const auto &[file, reason] : cases) {
    SCOPED_TRACE(file.name);
    // Copes with a directory as well as a file, and removes a symbolic link without touching its
    // target. On the first pass there is nothing to remove.
    std::filesystem::remove_all(path);
    boxes.clear();
    ASSERT_EQ(file.make(path.c_str()), 0);
    w().stat1->Panel(5)->SetText("earlier");
    {
      // The inner block confines the bound to the save; the checks run after it.
      BoundedStep bound;
      Save();
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("\"" + path + "\". " + reason), AnsiString::npos) << boxes[0].text;
    EXPECT_EQ(Status(), "earlier");
    struct stat after;
    // lstat looks at the link itself. stat would follow it to the device, and the type check would
    // fail for the link case.
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, file.type) << "left as it was";
  }
}

// A disk that fills up in the middle of the save: the earlier save stays.
TEST_F(TrafficSaveTest, AFailedSaveKeepsTheEarlierFileByteForByte) {
  const std::string earlier = "10:30:45 Send:AA 5C 00\r\n";
  WriteFile("DataSave.txt", earlier);
  // Each line is 67 characters plus CR LF, so 400 lines make 27,600 bytes. That is well past the
  // 4096-byte limit, and the write fails partway instead of at its first byte.
  for (int i = 0; i < 400; ++i)
    w().mmo1->Lines()->Add("10:30:45 Send:AA 5C 00 00 00 00 00 00 00 00 00 00 00 00 00 12 00 18");
  w().stat1->Panel(5)->SetText("earlier");
  {
    FileSizeLimit limit(4096);
    Save();
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("\"" + dir + "/DataSave.txt\". File too large"), AnsiString::npos) << boxes[0].text;
  EXPECT_EQ(ReadFile("DataSave.txt"), earlier);
  EXPECT_EQ(Status(), "earlier");
  std::set<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  // A set, because directory_iterator gives names in no fixed order. A leftover temporary file
  // would show up as a third name.
  EXPECT_EQ(names, (std::set<std::string>{"DataSave.txt", "ZorvicRF.ini"})) << "no temporary file left";
}

// The program in a folder named in Chinese, or with a byte in its name that
// is not UTF-8: the status text and an error report show the folder as the
// file manager does, and the save reaches that folder.
TEST_F(MainWindowTest, AProgramFolderWithAChineseOrAStrayByteNameIsShownAsItIs) {
  const QString R(QChar(0xFFFD));
  struct Case {
    const char *name;
    std::string folder; // as the system spells it: UTF-8
    QString shown;
  } cases[] = {
      {"Chinese", "\xe4\xb8\xb2\xe5\x8f\xa3 \xe5\xb7\xa5\xe5\x85\xb7", GbkToQString("串口 工具")},
      {"a stray byte", "\xe4\xb8\xb2\xe5\x8f\xa3\xff\xe5\xb7\xa5\xe5\x85\xb7",
       GbkToQString("串口") + R + GbkToQString("工具")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The framework calls SetUp before the body and TearDown after it, so this pair gives each
    // case a fresh fixture and keeps the calls balanced.
    TearDown();
    SetUp();
    boxes.clear();
    const std::string folder = dir + "/" + c.folder + "/";
    // The byte FF is not valid UTF-8 and is expected as U+FFFD on screen, while folder keeps the
    // raw byte for the system calls.
    const QString shownFolder = QString::fromUtf8(dir) + "/" + c.shown + "/";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "ZorvicRF.ini").c_str(), 0755), 0); // so that the start-up reports it
    ASSERT_EQ(mkdir((folder + "ports").c_str(), 0755), 0);
    PseudoTerminal line;
    ASSERT_EQ(symlink(line.SlavePath().c_str(), (folder + "ports/com3").c_str()), 0);
    // Has to come before StartTool, because start-up already looks for ZorvicRF.ini in this
    // folder.
    SetProgramDirectory(folder);
    StartTool();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(GbkToQString(boxes[0].text).contains("\"" + shownFolder + "ZorvicRF.ini\"")) << boxes[0].text;

    // A port of the folder's own names its path in an error.
    F_ZQ_16R->btn_OpenPort->Click();
    ASSERT_TRUE(F_ZQ_16R->cmPort1->Connected());
    // Hangs up the line while the port still counts as connected, so the next write fails with an
    // input/output error.
    line.CloseMaster();
    F_ZQ_16R->eCmd_1->SetText("11 22");
    F_ZQ_16R->btn_Sand->Click();
    ASSERT_FALSE(boxes.empty());
    // The last box is the one to check, since the first came from start-up.
    EXPECT_EQ(GbkToQString(boxes.back().text).toStdString(),
              ("Write to COM3 (" + shownFolder + "ports/com3) failed: Input/output error").toStdString());

    F_ZQ_16R->mmo1->Lines()->Add("10:30:45 Send:AA 5C 00");
    F_ZQ_16R->btn5->Click();
    EXPECT_EQ(GbkToQString(Status()), GbkToQString("数据已经保存在：") + shownFolder + "DataSave.txt");
    // Reads through the raw folder name, which proves that the save did not go to the replaced,
    // displayed spelling.
    EXPECT_EQ(ReadFile(c.folder + "/DataSave.txt"), "10:30:45 Send:AA 5C 00\r\n");
    app->DestroyForms();
  }
}

// ---- Window openers ----

TEST_F(TrafficSaveTest, DoubleClickOpensTheExplainerOnTheBoxTextAsItStands) {
  struct Case {
    const char *name;
    TEdit *TF_ZQ_16R::*box;
    AnsiString text;
  } cases[] = {
      {"empty received-frame box", &TF_ZQ_16R::eCmd_2, ""},
      {"reply with its trailing blank", &TF_ZQ_16R::eCmd_2, "AA 5B 00 00 "},
      {"edited sent-frame box", &TF_ZQ_16R::eCmd_1, " AA 5C  00 "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TEdit *box = w().*c.box;
    box->SetText(c.text);
    // A marker and not an empty string: one case expects empty text, and would pass even if the
    // explainer never opened.
    AnsiString shown = "not opened";
    AnsiString firstByte;
    // The double-click does not return until the explainer closes, so the second function reads
    // the boxes and closes it meanwhile. Values are copied out and checked afterwards.
    bool waited = WhileModal([box] { Dispatch([box] { box->OnDblClick(box); }); },
                             [&] {
                               if (F_CMD_Memo->Showing()) {
                                 shown = F_CMD_Memo->edt_CMD->Text();
                                 firstByte = F_CMD_Memo->byteBoxes[0]->Text();
                               }
                               F_CMD_Memo->Close();
                             });
    EXPECT_TRUE(waited) << "the explainer is shown modally";
    EXPECT_EQ(shown, c.text);
    EXPECT_EQ(firstByte, c.text.empty() ? "" : "AA") << "decoded at its showing";
    EXPECT_FALSE(F_CMD_Memo->Showing());
    EXPECT_EQ(box->Text(), c.text);
  }
}

TEST_F(TrafficSaveTest, QuestionMarkOpensTheWiringHelpAndStaysVisible) {
  // Shown beforehand so that the last check can tell whether the click hid it.
  w().lb_Quest->SetVisible(true);
  bool helpShown = false;
  bool waited = WhileModal([this] { w().lb_Quest->Click(); },
                           [&] {
                             helpShown = F_Help->Showing();
                             F_Help->Close();
                           });
  EXPECT_TRUE(waited) << "the wiring help is shown modally";
  EXPECT_TRUE(helpShown);
  EXPECT_FALSE(F_Help->Showing());
  EXPECT_TRUE(w().lb_Quest->Visible());
}

// ---- Web links ----

// A stand-in for xdg-open on the PATH records the address it was given.
class WebLinkTest : public TrafficSaveTest {
protected:
  void SetUp() override {
    TrafficSaveTest::SetUp();
    std::filesystem::create_directory(dir + "/bin");
    // The script writes a temporary file and renames it, so once the .address file exists it is
    // complete. The stream is a temporary and closes at the end of this statement, before the
    // script can be run.
    std::ofstream(dir + "/bin/xdg-open")
        << "#!/bin/sh\nprintf '%s' \"$*\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.address\"\n";
    std::filesystem::permissions(dir + "/bin/xdg-open", std::filesystem::perms::owner_all);
    oldPath = getenv("PATH") ? getenv("PATH") : "";
    // The fake directory goes first to win over a real xdg-open; the old entries stay because the
    // script needs mv.
    setenv("PATH", (dir + "/bin:" + oldPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    TrafficSaveTest::TearDown();
  }
  AnsiString AddressOpenedBy(TControl *link) {
    const std::string recorded = dir + "/bin/xdg-open.address";
    // Drops the record of an earlier click, or the wait below would end at once with the old
    // address.
    std::filesystem::remove(recorded);
    link->Click();
    PumpUntil([&] { return std::filesystem::exists(recorded); });
    return ReadFile("bin/xdg-open.address");
  }
  std::string oldPath;
};

TEST_F(WebLinkTest, BothLinksOpenTheirOwnAddressEndingInTheWelcomeQuery) {
  const AnsiString query = "/?WelComeSource=Dalvor";
  AnsiString site = AddressOpenedBy(w().lb_httpToSite);
  AnsiString shop = AddressOpenedBy(w().img3);
  for (const AnsiString &address : {site, shop}) {
    EXPECT_TRUE(address.starts_with("https://")) << address;
    EXPECT_TRUE(address.ends_with(query)) << address;
    // The first occurrence must be the one at the end, so a query appended twice fails.
    EXPECT_EQ(address.find(query), address.size() - query.size()) << address;
  }
  EXPECT_NE(site, shop);
}

TEST_F(WebLinkTest, WithNoOpenerOnThePathALinkSaysSoOnStandardErrorOnly) {
  F_ZQ_16R->stat1->Panel(5)->SetText("before");
  for (TControl *link : std::initializer_list<TControl *>{w().lb_httpToSite, w().img3}) {
    SCOPED_TRACE(link->Name());
    // Learns the address while the fake opener still works, to compare it with the error text.
    const AnsiString address = AddressOpenedBy(link);
    setenv("PATH", (dir + "/nowhere").c_str(), 1);
    testing::internal::CaptureStderr();
    link->Click();
    const std::string said = testing::internal::GetCapturedStderr();
    // Put back within the loop, because the next link needs the fake opener again.
    setenv("PATH", (dir + "/bin:" + oldPath).c_str(), 1);
    EXPECT_TRUE(said.starts_with("Cannot open " + address + ": ")) << said;
    EXPECT_NE(said.find(std::strerror(ENOENT)), std::string::npos) << said;
  }
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Status(), "before");
}

} // namespace
