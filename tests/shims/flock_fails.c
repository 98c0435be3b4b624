// Preloaded into a test program: while VEXO_FLOCK_ERRNO holds a number, every flock fails with
// that error, as on a file system without working locks; otherwise flock is the system's.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/file.h>

// Tells the test program that this library is loaded.
int vexo_flock_shim = 1;

int flock(int fd, int operation) {
  const char* forced = getenv("VEXO_FLOCK_ERRNO");
  if (forced && *forced) {
    errno = atoi(forced);
    return -1;
  }
  static int (*system_flock)(int, int);
  if (!system_flock) system_flock = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
  return system_flock(fd, operation);
}
