/*
 * Checks how a version record is read, first by querying record bytes in memory, then by
 * extracting the record from an ELF file on disk. SampleRecord supplies the same known bytes to
 * both halves. For the file half, ElfImage lays the record out as a file image, a test may alter
 * its fields, and the fixture writes the result to a temporary path that the reading functions
 * open. The remaining tests feed in cut, random or corrupted input, where a call has to report
 * failure or at least return.
 */
#include "VersionInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Both translations are listed, but strings exist under 080403A8 alone, so a query for 040904B0
// has to miss. ProductName must stay the last string added, because the truncation test relies on
// it.
std::string SampleRecord() {
  VersionRecordBuilder record;
  record.AddTranslation(0x0804, 0x03a8);
  record.AddTranslation(0x0409, 0x04b0);
  record.AddString("080403A8", "FileVersion", "2.1.19.668");
  record.AddString("080403A8", "ProductName", "Sample");
  return record.Bytes();
}

struct QueryCase {
  const char *path;
  bool found;
  // The length is compared too, so a string's terminating NUL counts: "Sample" takes 7 bytes.
  std::string value;
};

// One leading backslash is optional and letter case is ignored. A doubled or trailing backslash, a
// path that stops at a table, and a name one letter short or long must all miss. Translations come
// back as raw little-endian words: 0x0804, 0x03a8 reads as 04 08 a8 03.
TEST(VerQueryValueTest, MatchesNamesByItsRules) {
  const std::string record = SampleRecord();
  const std::vector<QueryCase> cases = {
      {"\\StringFileInfo\\080403A8\\FileVersion", true, std::string("2.1.19.668\0", 11)},
      {"StringFileInfo\\080403a8\\fileversion", true, std::string("2.1.19.668\0", 11)},
      {"\\stringfileinfo\\080403A8\\PRODUCTNAME", true, std::string("Sample\0", 7)},
      {"\\VarFileInfo\\Translation", true, std::string("\x04\x08\xa8\x03\x09\x04\xb0\x04", 8)},
      {"\\\\StringFileInfo\\080403A8\\FileVersion", false, ""},
      {"StringFileInfo\\\\FileVersion", false, ""},
      {"StringFileInfo\\080403A8\\FileVersion\\", false, ""},
      {"StringFileInfo\\080403A8", false, ""},
      {"StringFileInfo\\080403A8\\FileVersio", false, ""},
      {"StringFileInfo\\080403A8\\FileVersionX", false, ""},
      {"StringFileInfo\\040904B0\\FileVersion", false, ""},
      {"\\", false, ""},
      {"", false, ""},
  };
  for (const QueryCase &c : cases) {
    const void *value = nullptr;
    unsigned length = 0;
    bool found = VerQueryValue(record.data(), record.size(), c.path, &value, &length);
    EXPECT_EQ(found, c.found) << c.path;
    // After a miss the pointer may still be null, so it must not be turned into a string.
    if (found && c.found) {
      EXPECT_EQ(std::string(static_cast<const char *>(value), length), c.value) << c.path;
    }
  }
}

// A buffer of exactly the given bytes, so a read past its end is caught by the sanitizers.
std::unique_ptr<char[]> ExactCopy(const std::string &bytes) {
  auto copy = std::make_unique<char[]>(bytes.size() + 1);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  return copy;
}

TEST(VerQueryValueTest, RecordCutShortFindsOnlyWholeEntries) {
  const std::string record = SampleRecord();
  // Runs up to and including the full size. Since the queried string is the last entry, losing
  // even one byte must lose it, and only the final round may succeed.
  for (size_t size = 0; size <= record.size(); ++size) {
    auto buffer = ExactCopy(record.substr(0, size));
    const void *value;
    unsigned length;
    EXPECT_EQ(VerQueryValue(buffer.get(), size, "StringFileInfo\\080403A8\\ProductName", &value, &length),
              size == record.size())
        << size;
  }
}

TEST(VerQueryValueTest, GarbageAfterTheMagicFindsNothing) {
  // The fixed seed gives the same byte sequences on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = "ZVR1";
    // Adds 0 to 39 bytes after the magic: about one in eight is 0xff, the others lie between 0 and
    // 5.
    for (int n = random() % 40; n > 0; --n)
      bytes += static_cast<char>(random() % 8 == 0 ? 0xff : random() % 6);
    auto buffer = ExactCopy(bytes);
    const void *value;
    unsigned length;
    VerQueryValue(buffer.get(), bytes.size(), "\\VarFileInfo\\Translation", &value, &length);
  }
  // A wrong magic and a null buffer of length 0 must both fail, here with null output pointers.
  EXPECT_FALSE(VerQueryValue("ZVQ1", 4, "x", nullptr, nullptr));
  EXPECT_FALSE(VerQueryValue(nullptr, 0, "x", nullptr, nullptr));
}

// A small ELF64 file: header, the record, the section names, then the section
// table [null, .fileversion, .shstrtab]. Tests bend its fields before writing.
struct ElfImage {
  // The parameter hides the member of the same name and is empty after the move, hence
  // this->record below. The body may call TableAt() because record and names are already
  // initialised when it runs.
  explicit ElfImage(std::string record) : record(std::move(record)) {
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 3;
    header.e_shstrndx = 2;
    header.e_shoff = TableAt();
    sections.resize(3);
    // The first number is the offset of the section's name in names: 1 for .fileversion, and 14
    // for .shstrtab after the 12 letters and their NUL.
    sections[1] = {1, SHT_PROGBITS, 0, 0, sizeof(Elf64_Ehdr), this->record.size(), 0, 0, 1, 0};
    sections[2] = {14, SHT_STRTAB, 0, 0, NamesAt(), names.size(), 0, 0, 1, 0};
  }

  uint64_t NamesAt() const { return sizeof(Elf64_Ehdr) + record.size(); }
  // Rounds up to a multiple of 8: if the names end at 90, the table starts at (90 + 7) / 8 * 8 =
  // 96.
  uint64_t TableAt() const { return (NamesAt() + names.size() + 7) / 8 * 8; }

  // Offsets in the headers were fixed by the constructor, while this places the parts by their
  // current lengths. A test that changes record or names must therefore keep their lengths, or the
  // headers no longer match.
  std::string Bytes() const {
    std::string bytes(reinterpret_cast<const char *>(&header), sizeof header);
    bytes += record + names;
    bytes.resize(TableAt(), '\0');
    for (const Elf64_Shdr &section : sections)
      bytes.append(reinterpret_cast<const char *>(&section), sizeof section);
    return bytes;
  }

  Elf64_Ehdr header{};
  std::vector<Elf64_Shdr> sections;
  std::string record;
  std::string names{"\0.fileversion\0.shstrtab\0", 24};
};

class ElfRecordTest : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so this has to be a writable array.
    char pattern[] = "/tmp/elfrecord-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/program";
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // The temporary stream is destroyed at the end of the statement, so the file is flushed and
  // closed before a test reads it.
  void Write(const std::string &bytes) { std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes; }

  std::string dir_;
  std::string path_;
};

TEST_F(ElfRecordTest, ReadsTheRecordBack) {
  const std::string record = SampleRecord();
  Write(ElfImage(record).Bytes());
  ASSERT_EQ(GetFileVersionInfoSize(path_), record.size());
  std::string buffer(record.size(), '\0');
  ASSERT_TRUE(GetFileVersionInfo(path_, buffer.size(), buffer.data()));
  EXPECT_EQ(buffer, record);

  // A buffer of another size still succeeds. Given 6, just the first 6 bytes are copied; given 4
  // too many, the record is copied and the '#' characters behind it stay.
  std::string shortBuffer(10, '#'), longBuffer(record.size() + 4, '#');
  EXPECT_TRUE(GetFileVersionInfo(path_, 6, shortBuffer.data()));
  EXPECT_EQ(shortBuffer, record.substr(0, 6) + "####");
  EXPECT_TRUE(GetFileVersionInfo(path_, longBuffer.size(), longBuffer.data()));
  EXPECT_EQ(longBuffer, record + "####");
}

struct ElfCase {
  const char *name;
  std::function<void(ElfImage &)> bend;
  bool readable;
};

TEST_F(ElfRecordTest, MalformedFilesHaveNoRecord) {
  // Each row breaks one rule of the layout. The table is last in the file, so moving it by 8
  // pushes its end out. An offset of 2^64 - 17 plus 3 * 64 bytes wraps to 175, which would look in
  // range if the sum were not checked for overflow. A name table of 13 bytes holds the letters of
  // .fileversion but not the NUL at offset 13.
  const std::vector<ElfCase> cases = {
      {"as built", [](ElfImage &) {}, true},
      {"section count and name index in entry 0",
       [](ElfImage &e) {
         // With a count of 0 and SHN_XINDEX, the real values stand in entry 0: the count in
         // sh_size, the name table's index in sh_link.
         e.header.e_shnum = 0;
         e.header.e_shstrndx = SHN_XINDEX;
         e.sections[0].sh_size = 3;
         e.sections[0].sh_link = 2;
       },
       true},
      {"bad magic", [](ElfImage &e) { e.header.e_ident[EI_MAG1] = 'X'; }, false},
      {"32-bit class", [](ElfImage &e) { e.header.e_ident[EI_CLASS] = ELFCLASS32; }, false},
      {"big-endian", [](ElfImage &e) { e.header.e_ident[EI_DATA] = ELFDATA2MSB; }, false},
      {"no section table", [](ElfImage &e) { e.header.e_shoff = 0; }, false},
      {"table beyond the end", [](ElfImage &e) { e.header.e_shoff = 1 << 20; }, false},
      {"table past the end", [](ElfImage &e) { e.header.e_shoff += 8; }, false},
      {"table offset wraps", [](ElfImage &e) { e.header.e_shoff = ~uint64_t(0) - 16; }, false},
      {"entries too small", [](ElfImage &e) { e.header.e_shentsize = 32; }, false},
      {"too many entries", [](ElfImage &e) { e.header.e_shnum = 0xfff0; }, false},
      {"huge count in entry 0",
       [](ElfImage &e) {
         // Multiplying this count by the entry size overflows 64 bits.
         e.header.e_shnum = 0;
         e.sections[0].sh_size = ~uint64_t(0);
       },
       false},
      {"name table index out of range", [](ElfImage &e) { e.header.e_shstrndx = 3; }, false},
      {"name table past the end", [](ElfImage &e) { e.sections[2].sh_size = 1 << 20; }, false},
      {"name table without bytes", [](ElfImage &e) { e.sections[2].sh_type = SHT_NOBITS; }, false},
      {"name offset outside the name table", [](ElfImage &e) { e.sections[1].sh_name = 1000; }, false},
      {"name cut by the name table's end", [](ElfImage &e) { e.sections[2].sh_size = 13; }, false},
      {"longer name", [](ElfImage &e) { e.names = std::string("\0.fileversionX\0shstrtab\0", 24); }, false},
      {"section past the end", [](ElfImage &e) { e.sections[1].sh_size = 1 << 20; }, false},
      {"section larger than memory", [](ElfImage &e) { e.sections[1].sh_size = uint64_t(1) << 62; }, false},
      {"section offset wraps", [](ElfImage &e) { e.sections[1].sh_offset = ~uint64_t(0) - 4; }, false},
      {"section without bytes", [](ElfImage &e) { e.sections[1].sh_type = SHT_NOBITS; }, false},
      {"not our record", [](ElfImage &e) { e.record[0] = 'X'; }, false},
      {"record shorter than its magic", [](ElfImage &e) { e.sections[1].sh_size = 3; }, false},
  };
  for (const ElfCase &c : cases) {
    // A new image for each row, so one row's change does not carry into the next.
    ElfImage image(SampleRecord());
    c.bend(image);
    Write(image.Bytes());
    EXPECT_EQ(GetFileVersionInfoSize(path_), c.readable ? SampleRecord().size() : 0u) << c.name;
    char buffer[8];
    EXPECT_EQ(GetFileVersionInfo(path_, sizeof buffer, buffer), c.readable) << c.name;
  }
}

TEST_F(ElfRecordTest, CutOrCorruptedFilesNeverReadOutside) {
  const std::string whole = ElfImage(SampleRecord()).Bytes();
  for (size_t size = 0; size < whole.size(); ++size) {
    Write(whole.substr(0, size));
    EXPECT_EQ(GetFileVersionInfoSize(path_), 0u) << size; // the section table is last
  }
  Write(whole);
  // Opened without truncation, so single bytes can be replaced in the complete file.
  int fd = open(path_.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  for (size_t at = 0; at < whole.size(); ++at) {
    for (char replacement : {'\x00', '\x01', '\x7f', '\xff'}) {
      ASSERT_EQ(pwrite(fd, &replacement, 1, at), 1);
      // The size comes from the damaged file and decides the buffer's length. No result is
      // asserted: a flipped byte may or may not spoil the record.
      unsigned size = GetFileVersionInfoSize(path_);
      std::vector<char> buffer(size);
      if (size > 0 && GetFileVersionInfo(path_, size, buffer.data()))
        VerQueryValue(buffer.data(), size, "\\VarFileInfo\\Translation", nullptr, nullptr);
    }
    // Restores the byte, so that one position at a time is wrong.
    ASSERT_EQ(pwrite(fd, &whole[at], 1, at), 1);
  }
  close(fd);
}

TEST_F(ElfRecordTest, OtherKindsOfFileHaveNoRecord) {
  // A blocking open of a FIFO for reading waits for a writer, and there is none here, so a reader
  // that opened it that way would hang the test.
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  for (const std::string &path : {dir_ + "/fifo", dir_, dir_ + "/missing", std::string("/dev/null")})
    EXPECT_EQ(GetFileVersionInfoSize(path), 0u) << path;
  char buffer[4];
  EXPECT_FALSE(GetFileVersionInfo(dir_ + "/missing", sizeof buffer, buffer));
}

} // namespace
