#pragma once

#include <string>

namespace modsim {

// The module's end of a serial line: the master side of a new pseudo-terminal
// (the tool opens Path(), the slave), or a device such as /dev/ttyUSB1.
// Raw mode, 8N1, non-blocking. Closing it hangs up the other end.
class SerialLine {
public:
  // Both raise std::system_error.
  static SerialLine OpenPty();
  static SerialLine OpenDevice(const std::string &path, int baud);

  SerialLine(SerialLine &&other) noexcept;
  SerialLine &operator=(SerialLine &&) = delete;
  SerialLine(const SerialLine &) = delete;
  SerialLine &operator=(const SerialLine &) = delete;
  ~SerialLine();

  int Fd() const { return fd_; }
  // The path the tool opens.
  const std::string &Path() const { return path_; }

private:
  SerialLine(int fd, int keepAlive, std::string path);
  void Close();

  int fd_ = -1;
  // Our own slave descriptor: without it the master reports a hang-up for
  // good once the tool closes its end, and poll() never blocks again.
  int keepAlive_ = -1;
  std::string path_;
};

} // namespace modsim
