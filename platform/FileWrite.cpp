#include "FileWrite.h"

#include "RegularFile.h"
#include "SysUtils.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

// The file a chain of symbolic links ends at, so that a write replaces the
// target and the link stays a link; the path itself when it is no link.
std::string LinkTarget(const std::string &path) {
  std::filesystem::path target(path);
  for (int hop = 0; hop < 40; ++hop) { // past that the open fails with ELOOP
    std::error_code error;
    std::filesystem::path link = std::filesystem::read_symlink(target, error);
    if (error)
      break;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  return target.string();
}

std::string DirectoryOf(const std::string &path) {
  std::string directory = ExtractFilePath(path);
  return directory.empty() ? "./" : directory;
}

// Makes a rename in the directory durable; the new file is in place whether or not this works.
void SyncDirectory(const std::string &path) {
  int fd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// Temporary names: "<file>.<pid>.tmp" beside the file, one per writing process.
std::string TemporaryName(const std::string &target, pid_t writer) {
  return target + "." + IntToStr(writer) + ".tmp";
}

std::optional<pid_t> TemporaryWriter(const std::string &entry, const std::string &fileName) {
  const std::string suffix = ".tmp";
  if (entry.size() <= fileName.size() + 1 + suffix.size() || !entry.starts_with(fileName + ".") ||
      !entry.ends_with(suffix))
    return std::nullopt;
  std::string digits = entry.substr(fileName.size() + 1, entry.size() - fileName.size() - 1 - suffix.size());
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return static_cast<pid_t>(std::stol(digits));
}

// What writers that are gone (killed in the middle of a write) left beside
// the target; unlink leaves a directory alone.
void RemoveLeftovers(const std::string &target) {
  std::string directory = DirectoryOf(target);
  std::string fileName = target.substr(ExtractFilePath(target).size());
  DIR *dir = opendir(directory.c_str());
  if (!dir)
    return;
  while (dirent *entry = readdir(dir)) {
    std::optional<pid_t> writer = TemporaryWriter(entry->d_name, fileName);
    if (writer && *writer > 0 && kill(*writer, 0) != 0 && errno == ESRCH)
      unlink((directory + entry->d_name).c_str());
  }
  closedir(dir);
}

bool DirectoryTakesNoNewFile(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

// One writer at a time in this process, so the process's temporary name is its own.
std::mutex &WriterLock() {
  static std::mutex lock;
  return lock;
}

class Replacement {
public:
  Replacement(const AnsiString &shownPath, const AnsiString &bytes)
      : shownPath_(shownPath), bytes_(bytes), target_(LinkTarget(FileNameToSystem(shownPath))),
        temporary_(TemporaryName(target_, getpid())) {}

  void Run() {
    // Opening it for writing asks the system whether this process may write
    // the file itself, not only the directory it lies in.
    RegularFile existing(target_, O_WRONLY);
    if (!existing.IsOpen() && existing.Error() != ENOENT)
      ThrowFileError("write", shownPath_, existing.Error());
    RemoveLeftovers(target_);
    std::optional<RegularFile> created;
    // Only the file's own bits once it is there; a new file takes the umask.
    auto create = [&] { created.emplace(temporary_, O_WRONLY | O_CREAT, existing.IsOpen() ? 0600 : 0644); };
    create();
    if (created->Error() == EEXIST && RemoveOwnLeftover())
      create();
    RegularFile &fresh = *created;
    if (!fresh.IsOpen()) {
      if (existing.IsOpen() && DirectoryTakesNoNewFile(fresh.Error()))
        return WriteInPlace(existing);
      ThrowFileError("write", shownPath_, fresh.Error());
    }
    if (existing.IsOpen())
      KeepOwnerAndMode(fresh, existing.Status());
    if (!fresh.Overwrite(bytes_) || !fresh.Sync() || !fresh.Close())
      FailAndClean(fresh.Error());
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
      FailAndClean(errno);
    SyncDirectory(target_);
  }

private:
  // This process's name, left by an earlier process of the same number: a
  // file or a link is removed; anything else is reported by its own name.
  bool RemoveOwnLeftover() {
    struct stat status;
    if (lstat(temporary_.c_str(), &status) != 0)
      return errno == ENOENT;
    if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))
      return unlink(temporary_.c_str()) == 0;
    ThrowFileError("write", FileNameToGbk(temporary_), S_ISDIR(status.st_mode) ? EISDIR : RegularFile::NotRegular);
  }

  // The owner only where the process may give it (root, or a group of its
  // own); the mode after it, since a change of owner clears set-id bits.
  void KeepOwnerAndMode(RegularFile &fresh, const struct stat &old) {
    if (!fresh.SetOwner(old.st_uid, old.st_gid))
      fresh.SetOwner(static_cast<uid_t>(-1), old.st_gid);
    if (!fresh.SetMode(old.st_mode & 07777))
      FailAndClean(fresh.Error());
  }

  void WriteInPlace(RegularFile &existing) {
    if (!existing.Overwrite(bytes_) || !existing.Sync() || !existing.Close())
      ThrowFileError("write", shownPath_, existing.Error());
  }

  [[noreturn]] void FailAndClean(int error) {
    unlink(temporary_.c_str());
    ThrowFileError("write", shownPath_, error);
  }

  const AnsiString &shownPath_;
  const AnsiString &bytes_;
  std::string target_;
  std::string temporary_;
};

} // namespace

void WriteFileBytes(const AnsiString &path, const AnsiString &bytes) {
  std::lock_guard<std::mutex> lock(WriterLock());
  Replacement(path, bytes).Run();
}
