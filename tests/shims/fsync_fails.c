// Preloaded into a test program: while VEXO_FSYNC_ERRNO holds a number, every fsync and fdatasync
// fails with that error, as on a disk that cannot take the bytes; otherwise they are the system's.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

// Tells the test program that this library is loaded.
int vexo_fsync_shim = 1;

static int forced_error(void) {
  const char* forced = getenv("VEXO_FSYNC_ERRNO");
  return forced && *forced ? atoi(forced) : 0;
}

int fsync(int fd) {
  int error = forced_error();
  if (error) {
    errno = error;
    return -1;
  }
  static int (*system_fsync)(int);
  if (!system_fsync) system_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  return system_fsync(fd);
}

int fdatasync(int fd) {
  int error = forced_error();
  if (error) {
    errno = error;
    return -1;
  }
  static int (*system_fdatasync)(int);
  if (!system_fdatasync) system_fdatasync = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  return system_fdatasync(fd);
}
