// The serial-port component's costs: CPU time while one port is open and
// idle, and the port search (resolve, open and close com1..com20) with one
// port present.
//
//   bench_comport [idle seconds, default 10] [searches, default 100]

#include "ComPort.h"
#include "Exceptions.h"
#include "SysUtils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds() {
  // RUSAGE_SELF sums user and system time over all threads of the process, so work done off the
  // main thread counts too.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void MeasureIdle(const std::string &device, int seconds) {
  TComPort port;
  port.SetPort(device);
  port.Open();
  // The baseline is read after Open, which keeps the cost of opening out of the idle figure.
  const double cpuBefore = CpuSeconds();
  const Clock::time_point start = Clock::now();
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  const double cpu = CpuSeconds() - cpuBefore;
  const double wall = SecondsSince(start);
  // For example, 0.005 s of CPU over 10 s prints 5.000 ms and 0.0500 %.
  std::printf("idle open port: %.3f ms CPU in %.1f s (%.4f %% of one core)\n", cpu * 1e3, wall, 100 * cpu / wall);
}

void MeasureSearch(const std::string &device, int searches) {
  // mkdtemp replaces the X's in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/bench-comport-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  fs::create_directory(dir / "ports");
  // Only com1 gets an entry, a link to the pty; com2 to com20 have none here.
  fs::create_symlink(device, dir / "ports" / "com1");
  SetProgramDirectory(dir.string() + "/");

  TComPort port;
  int found = 0;
  const Clock::time_point start = Clock::now();
  for (int search = 0; search < searches; ++search)
    for (int n = 1; n <= 20; ++n) {
      // A trial that raises EComPort skips the count and the Close, and the search goes on with
      // the next number.
      try {
        port.SetPort("com" + IntToStr(n));
        port.Open();
        found += port.Connected();
        port.Close();
      } catch (const EComPort &) {
      }
    }
  const double wall = SecondsSince(start);
  // With 100 searches in 2 s this prints 20 ms per search and 1000 us per trial, as each search
  // makes 20 trials.
  std::printf("search com1..com20, one port present: %.3f ms per search (%.1f us per trial), %d of %d found\n",
              wall * 1e3 / searches, wall * 1e6 / (searches * 20), found, searches);

  // The program directory is reset before the temporary one it pointed to is deleted.
  SetProgramDirectory("");
  fs::remove_all(dir);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const int searches = argc > 2 ? std::atoi(argv[2]) : 100;

  int master = -1, slave = -1;
  char name[256];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  // The port opens the pty by its name, so this descriptor isn't needed; the master stays open
  // until both measurements end, as closing it would hang up the pty.
  close(slave);

  MeasureIdle(name, idleSeconds);
  MeasureSearch(name, searches);
  close(master);
  return 0;
}
