/*
 * Finds a section of an ELF64 file by name and returns its bytes. BoundedFile opens the file and
 * checks each read against the size taken at opening. ElfSections reads the header and the place
 * of the section table once, in its constructor; Find then walks the table and compares names in
 * the file's name section. Failures show up as an empty result, not as exceptions raised here.
 */
#include "ElfSection.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "ELF headers are read in host byte order");

namespace {

// A read-only file whose reads are checked against its size first, so that no
// offset or length taken from the file itself can reach outside it.
class BoundedFile {
public:
  explicit BoundedFile(const AnsiString &path) {
    // O_NONBLOCK: a FIFO under that name must not hang the caller.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status;
    if (fd_ >= 0 && fstat(fd_, &status) == 0 && S_ISREG(status.st_mode))
      size_ = static_cast<uint64_t>(status.st_size);
  }
  ~BoundedFile() {
    if (fd_ >= 0)
      close(fd_);
  }
  BoundedFile(const BoundedFile &) = delete;
  BoundedFile &operator=(const BoundedFile &) = delete;

  uint64_t Size() const { return size_; }
  // Subtracts instead of adding, because offset + length could wrap around. With size 100 and
  // offset 90, a length of 10 fits and 20 does not.
  bool Holds(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }

  bool Read(uint64_t offset, void *out, size_t length) const {
    if (!Holds(offset, length))
      return false;
    auto *bytes = static_cast<char *>(out);
    for (size_t done = 0; done < length;) {
      ssize_t n = pread(fd_, bytes + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR)
        continue;
      // 0 means the file has become shorter since its size was taken.
      if (n <= 0)
        return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

private:
  int fd_ = -1;
  uint64_t size_ = 0; // 0 also for anything that is not a regular file
};

class ElfSections {
public:
  explicit ElfSections(const BoundedFile &file) : file_(file) { valid_ = ReadTable(); }

  std::optional<std::string> Find(const std::string &name) const {
    Elf64_Shdr names;
    if (!valid_ || !Section(namesIndex_, names) || !InFile(names))
      return std::nullopt;
    for (uint64_t i = 0; i < count_; ++i) {
      Elf64_Shdr section;
      if (!Section(i, section))
        return std::nullopt;
      // The name and its closing zero must both lie inside the name section. In a section of 20
      // bytes a name of 5 characters may start at 14 (6 > 5) but not at 15.
      if (section.sh_name < names.sh_size && names.sh_size - section.sh_name > name.size() &&
          NameIs(names.sh_offset + section.sh_name, name))
        return InFile(section) ? Bytes(section) : std::nullopt;
    }
    return std::nullopt;
  }

private:
  bool ReadTable() {
    Elf64_Ehdr header;
    if (!file_.Read(0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_shentsize < sizeof(Elf64_Shdr) || header.e_shoff == 0)
      return false;
    tableOffset_ = header.e_shoff;
    entrySize_ = header.e_shentsize;
    count_ = 1; // enough to read entry 0, which holds the real count and index when they overflow the header
    Elf64_Shdr first;
    if (!Section(0, first))
      return false;
    count_ = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
    namesIndex_ = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
    // Holds comes first so that the subtraction cannot go below zero. The division then limits the
    // count without a product that might overflow: size 1000, offset 360 and entries of 64 bytes
    // allow at most 10.
    return file_.Holds(tableOffset_, 0) && count_ <= (file_.Size() - tableOffset_) / entrySize_;
  }

  bool Section(uint64_t index, Elf64_Shdr &section) const {
    return index < count_ && file_.Read(tableOffset_ + index * entrySize_, &section, sizeof section);
  }

  bool InFile(const Elf64_Shdr &section) const {
    return section.sh_type != SHT_NOBITS && file_.Holds(section.sh_offset, section.sh_size);
  }

  bool NameIs(uint64_t offset, const std::string &name) const {
    // One byte more than the name, so that ".text" does not match ".text.hot".
    std::string stored(name.size() + 1, '\0');
    return file_.Read(offset, stored.data(), stored.size()) && stored.compare(0, name.size(), name) == 0 &&
           stored.back() == '\0';
  }

  std::optional<std::string> Bytes(const Elf64_Shdr &section) const {
    // Find has checked the section with InFile, so the size allocated here is at most that of the
    // file.
    std::string bytes(section.sh_size, '\0');
    if (!file_.Read(section.sh_offset, bytes.data(), bytes.size()))
      return std::nullopt;
    return bytes;
  }

  // Not owned; the file must outlive this object.
  const BoundedFile &file_;
  bool valid_ = false;
  uint64_t tableOffset_ = 0;
  uint64_t entrySize_ = 0;
  uint64_t count_ = 0;
  uint64_t namesIndex_ = 0;
};

} // namespace

std::optional<std::string> ReadElfSection(const AnsiString &path, const std::string &name) {
  BoundedFile file(path);
  return ElfSections(file).Find(name);
}
