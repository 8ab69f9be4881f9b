#include "ModuleSimulator.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

const char Usage[] = R"(usage: module_sim [options]

Plays a radio module on a new pseudo-terminal and prints the terminal's path
on stdout. Runs until interrupted (SIGINT, SIGTERM).

  --link PATH      also make PATH a symbolic link to the terminal, removed on
                   exit; e.g. <program dir>/ports/com3 lets the tool open COM3
  --device PATH    play the module on this serial device instead
  --baud N         line rate for --device: 600 ... 38400 (default 9600)
  --mode MODE      normal, silent, late, split, twice, bad, short or flood
                   (default normal); a mode name on stdin switches modes
  --version A.B.C  the three version bytes, in hex (default 01.02.03)
  --verbose        print each frame received and each reply sent on stderr
  --help           show this text

modes: silent never answers; late answers after 700 ms; split pauses 250 ms
inside each reply; twice sends each reply in two parts 5 ms apart, then again
215 ms later; bad answers the version request with 0A v1 v2; short answers it
with two bytes; flood sends random bytes at 38400 bit/s.
)";

struct Options {
  std::string link;
  std::string device;
  int baud = 9600;
  modsim::FaultMode mode = modsim::FaultMode::Normal;
  modsim::VersionBytes version = modsim::DefaultVersion;
  bool verbose = false;
};

// Reads dot-separated hex parts: 01.02.ff gives 1, 2 and 255, while 01.02 is refused for its
// count.
std::optional<modsim::VersionBytes> ParseVersion(const std::string &text) {
  modsim::VersionBytes version{};
  std::istringstream in(text);
  std::string part;
  size_t count = 0;
  while (std::getline(in, part, '.')) {
    char *end = nullptr;
    unsigned long value = std::strtoul(part.c_str(), &end, 16);
    // The count is tested before the store below, so an extra part cannot write past the array.
    // Two digits at most keep the value within a byte, and an empty part needs its own test
    // because strtoul leaves end on the terminator there too.
    if (count == version.size() || part.empty() || part.size() > 2 || *end != '\0')
      return std::nullopt;
    version[count++] = static_cast<uint8_t>(value);
  }
  if (count != version.size())
    return std::nullopt;
  return version;
}

// Does not return, so callers may use the checked value right after it.
[[noreturn]] void Fail(const std::string &message) {
  std::cerr << "module_sim: " << message << "\n(try --help)\n";
  std::exit(2);
}

Options ParseOptions(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Advances i past the value, so the loop does not take it for an option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc)
        Fail(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help") {
      std::cout << Usage;
      std::exit(0);
    } else if (arg == "--link") {
      options.link = value();
    } else if (arg == "--device") {
      options.device = value();
    } else if (arg == "--baud") {
      // Text that is not a number becomes 0, which is refused when the device is opened; without
      // --device the rate is not used.
      options.baud = std::atoi(value().c_str());
    } else if (arg == "--mode") {
      std::string name = value();
      auto mode = modsim::FaultModeFromName(name);
      if (!mode)
        Fail("unknown mode " + name);
      options.mode = *mode;
    } else if (arg == "--version") {
      std::string text = value();
      auto version = ParseVersion(text);
      if (!version)
        Fail("version must be three hex bytes such as 01.02.03, not " + text);
      options.version = *version;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else {
      Fail("unknown option " + arg);
    }
  }
  return options;
}

// Waits for a signal; meanwhile each line on stdin that names a mode switches to it.
void RunUntilSignal(modsim::ModuleSimulator &sim, const sigset_t &signals) {
  // The signals must already be blocked, or their default action would end the process before the
  // descriptor reports them.
  int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
  if (signalFd < 0) {
    perror("module_sim: signalfd");
    return;
  }
  pollfd fds[2] = {{signalFd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  std::string input;
  while (true) {
    // Nothing wakes this poll when the simulator's thread ends, so the 500 ms limit bounds how
    // late Running() is checked.
    if (poll(fds, 2, 500) < 0)
      continue;
    if (fds[0].revents & POLLIN)
      break;
    if (!sim.Running()) {
      std::cerr << "module_sim: the line went away\n";
      break;
    }
    // A closed pipe may report only POLLHUP; the read then returns 0 and takes the branch below.
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buffer[256];
      ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
      if (count <= 0) {
        // poll skips negative descriptors; left in place, a closed stdin would make every call
        // return at once.
        fds[1].fd = -1; // stdin closed: only a signal ends the run
        continue;
      }
      input.append(buffer, static_cast<size_t>(count));
      // A read may end inside a line: "late\nspl" switches to late and keeps "spl" until its
      // newline arrives.
      for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
        std::string name = input.substr(0, end);
        if (auto mode = modsim::FaultModeFromName(name)) {
          sim.SetMode(*mode);
          std::cerr << "module_sim: mode " << name << "\n";
        } else if (!name.empty()) {
          std::cerr << "module_sim: unknown mode " << name << "\n";
        }
      }
    }
  }
  close(signalFd);
}

} // namespace

int main(int argc, char **argv) {
  Options options = ParseOptions(argc, argv);

  // Blocked before the simulator's thread starts, so only the signalfd sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // New threads inherit this mask, hence the order.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  modsim::ModuleSimulator sim;
  // Set before the line opens, so that the first request already meets the chosen mode and
  // version.
  sim.SetMode(options.mode);
  sim.SetVersion(options.version);
  if (options.verbose)
    sim.SetTrace([](const std::string &line) { std::cerr << line << std::endl; });
  try {
    // Nothing is plugged in yet, so this only stores the path; the link is made when the line
    // opens, and its errors surface there.
    if (!options.link.empty())
      sim.LinkAs(options.link);
    if (options.device.empty())
      sim.Start();
    else
      sim.StartOnDevice(options.device, options.baud);
  } catch (const std::exception &error) {
    std::cerr << "module_sim: " << error.what() << "\n";
    return 1;
  }
  // Printed once the line and link exist, and flushed, so a script reading the path from a pipe
  // can open it right away.
  std::cout << sim.SlavePath() << std::endl;

  RunUntilSignal(sim, signals);
  // Joins the worker and removes the link, also when the loop ended because the line went away.
  sim.Stop();
  return 0;
}
