#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>

// The far end of a port: the test talks through the master, the port opens
// the slave by its path.
class PseudoTerminal {
public:
  static constexpr int kPatienceMs = 5000;

  PseudoTerminal() {
    char name[256];
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
      throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
    slavePath_ = name;
  }
  ~PseudoTerminal() {
    CloseMaster();
    close(slave_);
  }

  const std::string &SlavePath() const { return slavePath_; }

  void Send(const std::string &bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  std::string Receive(size_t count) {
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd readable{master_, POLLIN, 0};
      if (poll(&readable, 1, 50) == 1 && (readable.revents & POLLIN)) {
        char chunk[512];
        ssize_t got = read(master_, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (got > 0)
          bytes.append(chunk, got);
      }
    }
    return bytes;
  }

  // Stands for a far end that has stopped reading (a module holding CTS low):
  // the slave's own descriptor, kept from before the port opened it, writes
  // towards the master until the line takes no more, even after a pause in
  // which the kernel moves bytes on and frees room. Returns the bytes it took.
  // Call it once the port is open.
  size_t FillLine() {
    const std::string chunk(4096, 'x');
    size_t taken = 0;
    bool afterPause = false;
    for (;;) {
      ssize_t put = write(slave_, chunk.data(), chunk.size());
      if (put > 0) {
        taken += put;
        afterPause = false;
      } else if (put < 0 && errno == EAGAIN) {
        if (afterPause)
          return taken;
        pollfd writable{slave_, POLLOUT, 0};
        poll(&writable, 1, 100);
        afterPause = true;
      } else if (put < 0 && errno != EINTR) {
        ADD_FAILURE() << "filling the line: " << std::strerror(errno);
        return taken;
      }
    }
  }

  void CloseMaster() {
    if (master_ >= 0)
      close(std::exchange(master_, -1));
  }

private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};
