#include "Exceptions.h"
#include "FileFaults.h"
#include "FileWrite.h"
#include "IniFile.h"
#include "PseudoTerminal.h"
#include "SpecialFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/inotify.h>
#include <sys/mount.h>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The message of the EInOutError that the write raised, or "" when none.
std::string WriteMessage(const std::string &path, const std::string &bytes) {
  try {
    WriteFileBytes(path, bytes);
  } catch (const EInOutError &e) {
    return e.Message();
  }
  return "";
}

const std::string kEarlier = "earlier save\r\n" + std::string(8 << 10, 'e');
const std::string kNew = "new save\r\n" + std::string(64 << 10, 'n');

// Two instances writing the same file at once, each a process of its own,
// and a third process reading it all the while: "" when no write failed and
// the reader only ever saw the earlier or the new bytes whole.
std::string RaceOfTwoWriters(const std::string &path, const std::string &earlier, const std::string &bytes,
                             int rounds) {
  int gate[2];
  if (pipe(gate) != 0)
    return "no pipe";
  auto spawn = [&](const std::function<std::string()> &run) {
    pid_t child = fork();
    if (child == 0) {
      close(gate[1]);
      char go;
      (void)!read(gate[0], &go, 1); // all start when the gate closes
      std::string failure = run();
      std::fprintf(stderr, "%s", failure.c_str());
      _exit(failure.empty() ? 0 : 1);
    }
    return child;
  };
  auto writer = [&] {
    for (int i = 0; i < rounds; ++i)
      if (std::string message = WriteMessage(path, bytes); !message.empty())
        return "writer: " + message + "\n";
    return std::string();
  };
  auto reader = [&] {
    for (int i = 0; i < rounds * 4; ++i)
      if (std::string seen = ReadAll(path); seen != earlier && seen != bytes)
        return "reader: a file of " + std::to_string(seen.size()) + " bytes\n";
    return std::string();
  };
  pid_t children[] = {spawn(writer), spawn(writer), spawn(reader)};
  close(gate[0]);
  close(gate[1]);
  std::string failures;
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      failures += "a racing process failed (its message is on standard error); ";
  }
  return failures;
}

class FileWriteTest : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/filewrite-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    chmod(dir_.c_str(), 0755);
    path_ = dir_ + "/DataSave.txt";
  }
  void TearDown() override {
    Unmount();
    fs::remove_all(dir_);
  }
  // The folder empty again, under the same name.
  void Reset() {
    TearDown();
    ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
  }
  void Unmount() {
    if (mounted_)
      umount2(dir_.c_str(), MNT_DETACH);
    mounted_ = false;
  }

  // The earlier file, through a link where path_ is one.
  void PutEarlier(mode_t mode = 0644, uid_t owner = geteuid()) {
    std::ofstream(path_, std::ios::binary) << kEarlier;
    ASSERT_EQ(chmod(path_.c_str(), mode), 0);
    ASSERT_EQ(chown(path_.c_str(), owner, owner == 0 ? 0 : getegid()), 0);
  }
  // A folder the unprivileged user may write in.
  void GiveFolderToTheUser() { ASSERT_EQ(chown(dir_.c_str(), kUnprivileged(), getegid()), 0); }
  static uid_t kUnprivileged() { return geteuid() == 0 ? kUnprivilegedUser : geteuid(); }

  void MountSmallDisk() {
    ASSERT_EQ(mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=32k,mode=0755"), 0) << strerror(errno);
    mounted_ = true;
  }

  // Everything under the folder, links not followed.
  std::set<std::string> Tree() const {
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir_))
      names.insert(fs::relative(entry.path(), dir_).string());
    return names;
  }

  std::string dir_, path_;
  bool mounted_ = false;
};

struct WriteCase {
  const char *name;
  bool needsRoot;                     // to mount a disk or give a file to another user
  std::function<void()> prepare;      // the folder and the earlier file
  std::function<std::string()> write; // the error message, "" when none
  std::string error;                  // what the message says after the path; "" for none
  bool replaced;                      // the file holds the new bytes after it
  std::string errorPath = "";         // the path the message names, when not the file's
  std::set<std::string> gone = {};    // names the write removes
};

TEST_F(FileWriteTest, ASaveEitherReplacesTheFileWholeOrLeavesItByteForByte) {
  const std::string ownName = TemporaryNameOf(path_, getpid());
  const std::string endedWriter = TemporaryNameOf(path_, EndedProcess());
  const std::string endedLinker = TemporaryNameOf(path_, EndedProcess());
  const std::string liveWriter = TemporaryNameOf(path_, getppid());
  auto write = [this] { return WriteMessage(path_, kNew); };
  auto asUser = [this] { return AsUnprivilegedUser([this] { return WriteMessage(path_, kNew); }); };
  const std::vector<WriteCase> cases = {
      {"a write that fails half-way", false, [this] { PutEarlier(); },
       [this] {
         FileSizeLimit limit(16 << 10);
         return WriteMessage(path_, kNew);
       },
       "File too large", false},
      {"a full disk", true,
       [this] {
         MountSmallDisk();
         PutEarlier();
       },
       write, "No space left on device", false},
      {"a read-only file in a writable folder, as an ordinary user", false,
       [this] {
         GiveFolderToTheUser();
         PutEarlier(0444, kUnprivileged());
       },
       asUser, "Permission denied", false},
      {"another user's file that ours may not write", true,
       [this] {
         GiveFolderToTheUser();
         PutEarlier(0644, 0);
       },
       asUser, "Permission denied", false},
      {"a symbolic link", false,
       [this] {
         fs::create_directory(dir_ + "/real");
         fs::create_symlink("real/DataSave.txt", path_);
         PutEarlier(0600);
       },
       write, "", true},
      {"what writers that are gone left, beside one that still writes",
       false,
       [&] {
         PutEarlier();
         std::ofstream(endedWriter) << "new sa";
         fs::create_symlink(path_, endedLinker);
         std::ofstream(liveWriter) << "new save\r\nn";
       },
       write,
       "",
       true,
       "",
       {fs::path(endedWriter).filename(), fs::path(endedLinker).filename()}},
      {"two instances writing at once", false, [this] { PutEarlier(); },
       [this] { return RaceOfTwoWriters(path_, kEarlier, kNew, 200); }, "", true},
      {"a directory at this process's temporary name", false,
       [&] {
         PutEarlier();
         fs::create_directory(ownName);
       },
       write, "Is a directory", false, ownName},
  };
  for (const WriteCase &c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    if (c.needsRoot && geteuid() != 0)
      continue;
    c.prepare();
    struct stat before, linkBefore;
    ASSERT_EQ(stat(path_.c_str(), &before), 0);
    ASSERT_EQ(lstat(path_.c_str(), &linkBefore), 0);
    std::set<std::string> tree = Tree();

    std::string message = c.write();

    if (c.error.empty())
      EXPECT_EQ(message, "");
    else
      EXPECT_NE(message.find("\"" + (c.errorPath.empty() ? path_ : c.errorPath) + "\". " + c.error), std::string::npos)
          << message;
    EXPECT_TRUE(ReadAll(path_) == (c.replaced ? kNew : kEarlier));
    struct stat after, linkAfter;
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    ASSERT_EQ(lstat(path_.c_str(), &linkAfter), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "type and permission bits";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(linkAfter.st_mode & S_IFMT, linkBefore.st_mode & S_IFMT) << "a link stays a link";
    for (const std::string &name : c.gone)
      tree.erase(name);
    EXPECT_EQ(Tree(), tree) << "no temporary file left, nothing else touched";
  }
}

// What a name leads to is looked at before anything is opened: a FIFO or a
// serial device under it is never opened, neither to be read nor written.
TEST_F(FileWriteTest, NothingButARegularFileIsEverOpened) {
  PseudoTerminal terminal;
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string &device : {fifo, terminal.SlavePath()}) {
    SCOPED_TRACE(device);
    fs::remove(path_);
    fs::create_symlink(device, path_);
    int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(opens, device.c_str(), IN_OPEN), 0);

    EXPECT_EQ(TIniFile(path_).ReadString("S", "k", "<default>"), "<default>");
    EXPECT_NE(WriteMessage(path_, kNew).find("Not a regular file"), std::string::npos);

    inotify_event events[16];
    EXPECT_EQ(read(opens, events, sizeof events), -1) << "it was opened";
    close(opens);
  }
}

} // namespace
