// Preloaded into a test program: while VEXO_FSYNC_ERRNO holds a number, every fsync fails with
// that error, as on a disk that reports a write error late; otherwise fsync is the system's.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

// Tells the test program that this library is loaded.
int vexo_fsync_shim = 1;

int fsync(int fd) {
  const char* forced = getenv("VEXO_FSYNC_ERRNO");
  if (forced && *forced) {
    errno = atoi(forced);
    return -1;
  }
  static int (*system_fsync)(int);
  if (!system_fsync) system_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  return system_fsync(fd);
}
