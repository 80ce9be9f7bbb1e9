/* Preloaded into the compiler (see CMakeLists.txt). On a virtual machine a
 * page fault costs tens of microseconds, and g++ takes hundreds of thousands
 * of them in a large unit: it maps a precompiled header of 100-230 MB
 * (private and writable) and then touches nearly every page of it, and it
 * grows its collected heap 2 MB at a time, a gigabyte in the largest units.
 * Asking the kernel to fill those mappings when they are made
 * (MAP_POPULATE) does the same work without a fault per page: two to four
 * seconds of system time less per unit. Only how soon the pages are filled
 * changes, never what the compiler reads or writes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

typedef void *(*mmap_function)(void *, size_t, int, int, int, off_t);

/* Whether `fd` is an open precompiled header (a name ending in ".gch"). */
static int is_precompiled_header(int fd) {
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 4) return 0;
  path[length] = '\0';
  return strcmp(path + length - 4, ".gch") == 0;
}

/* The flags of a mapping, with MAP_POPULATE added where the compiler will
 * touch every page: a precompiled header, and a private anonymous block of
 * 2 MB or more (the garbage-collected heap grows by such blocks and keeps
 * them). */
static int prefaulted(size_t length, int protection, int flags, int fd) {
  const int private_writable = (flags & MAP_PRIVATE) && (protection & PROT_WRITE);
  if (!private_writable || (flags & MAP_NORESERVE)) return flags;
  if (fd < 0 && (flags & MAP_ANONYMOUS) && length >= ((size_t)2 << 20)) return flags | MAP_POPULATE;
  if (fd >= 0 && length >= ((size_t)16 << 20) && is_precompiled_header(fd)) return flags | MAP_POPULATE;
  return flags;
}

void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
  static mmap_function next;
  if (next == NULL) next = (mmap_function)dlsym(RTLD_NEXT, "mmap");
  return next(address, length, protection, prefaulted(length, protection, flags, fd), fd, offset);
}

void *mmap64(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
  static mmap_function next;
  if (next == NULL) next = (mmap_function)dlsym(RTLD_NEXT, "mmap64");
  return next(address, length, protection, prefaulted(length, protection, flags, fd), fd, offset);
}
