// LD_PRELOAD for the serial terminals the benchmark compares with, so that
// they take a pseudo-terminal for a serial port:
//  - a pty has no modem lines, and both terminals give up or complain when
//    asking for them fails; where the system refuses, the shim answers as a
//    port with DTR, RTS, CTS, DSR and DCD up whose lines can be set;
//  - GTKTerm closes a port that udev does not know, as it does when an
//    adapter is unplugged, and udev knows no pty; the shim gives it the udev
//    device of /dev/null instead, which is never unplugged.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <termios.h>

typedef void *(*QueryByDeviceFile)(void *client, const char *path);

void *g_udev_client_query_by_device_file(void *client, const char *path) {
  static QueryByDeviceFile real_query;
  if (!real_query)
    real_query = (QueryByDeviceFile)dlsym(RTLD_NEXT, "g_udev_client_query_by_device_file");
  void *device = real_query(client, path);
  return device ? device : real_query(client, "/dev/null");
}

static int modem_lines = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;

int ioctl(int fd, unsigned long request, ...) {
  static int (*real_ioctl)(int, unsigned long, ...);
  if (!real_ioctl)
    real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
  va_list args;
  va_start(args, request);
  void *arg = va_arg(args, void *);
  va_end(args);
  int result = real_ioctl(fd, request, arg);
  if (result == 0 || (errno != ENOTTY && errno != EINVAL))
    return result;
  int *lines = arg;
  switch (request) {
  case TIOCMGET:
    *lines = modem_lines;
    return 0;
  case TIOCMSET:
    modem_lines = *lines;
    return 0;
  case TIOCMBIS:
    modem_lines |= *lines;
    return 0;
  case TIOCMBIC:
    modem_lines &= ~*lines;
    return 0;
  case TIOCMIWAIT:
  case TIOCGICOUNT:
    errno = EINVAL;
    return -1;
  default:
    return result;
  }
}
