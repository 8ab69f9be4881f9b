#pragma once

// Bounds a step that a fault could make hang or eat memory, so that the fault
// fails the test instead of hanging the suite or starving the machine: an
// alarm ends the test process after a generous time, and the address space
// may grow by at most 2 GiB over what the process (sanitizers included) holds.

#include <algorithm>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

class BoundedStep {
public:
  BoundedStep() {
    getrlimit(RLIMIT_AS, &saved_);
    rlim_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit bound = saved_;
    bound.rlim_cur = std::min(saved_.rlim_max, pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t(2) << 30));
    setrlimit(RLIMIT_AS, &bound);
    alarm(60);
  }
  ~BoundedStep() {
    alarm(0);
    setrlimit(RLIMIT_AS, &saved_);
  }
  BoundedStep(const BoundedStep &) = delete;
  BoundedStep &operator=(const BoundedStep &) = delete;

private:
  rlimit saved_;
};
