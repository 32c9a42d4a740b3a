// Preloaded into a run of torva to stand for a system that declines every
// copy between files (an old kernel, a seccomp filter): the extraction then
// takes the path that copies through its own buffers.
#include <errno.h>
#include <sys/types.h>

extern "C" {

__attribute__((visibility("default"))) ssize_t copy_file_range(int, loff_t*, int, loff_t*, size_t, unsigned) {
  errno = ENOSYS;
  return -1;
}

__attribute__((visibility("default"))) ssize_t splice(int, loff_t*, int, loff_t*, size_t, unsigned) {
  errno = ENOSYS;
  return -1;
}
}
