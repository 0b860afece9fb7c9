/* SPDX-FileCopyrightText: 2026 the qav2tuz developers */
/* SPDX-License-Identifier: MIT */
/* An allocator that fails on purpose, preloaded into the program by the allocation-limit test:
 * with QAV2TUZ_FAIL_FROM=N in the environment, the Nth call of malloc, calloc or realloc and
 * every call after it fail, counting from 1. (glibc only: it forwards to glibc's own allocator.) */
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *pointer, size_t size);

static long calls;
static long failFrom = -1;

__attribute__((constructor)) static void readLimit(void) {
  const char *from = getenv("QAV2TUZ_FAIL_FROM");
  failFrom = from != NULL ? strtol(from, NULL, 10) : -1;
}

static int refused(void) {
  ++calls;
  if (failFrom > 0 && calls >= failFrom) {
    errno = ENOMEM;
    return 1;
  }
  return 0;
}

void *malloc(size_t size) { return refused() ? NULL : __libc_malloc(size); }
void *calloc(size_t count, size_t size) { return refused() ? NULL : __libc_calloc(count, size); }
void *realloc(void *pointer, size_t size) { return refused() ? NULL : __libc_realloc(pointer, size); }
