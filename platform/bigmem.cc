#include "platform/bigmem.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace platform {

namespace {

constexpr size_t kHuge = size_t{2} << 20;
constexpr size_t kFromMap = 2 * kHuge;  // smaller arrays come from the heap

size_t rounded(size_t bytes) { return (bytes + kHuge - 1) / kHuge * kHuge; }

}  // namespace

void* big_alloc(size_t bytes) {
  if (bytes < kFromMap) return ::operator new(bytes);
  size_t len = rounded(bytes);
  // Map one huge page more than needed and trim it, so that the array
  // starts on a huge-page boundary.
  void* m = ::mmap(nullptr, len + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  uintptr_t start = reinterpret_cast<uintptr_t>(m);
  uintptr_t aligned = (start + kHuge - 1) / kHuge * kHuge;
  if (aligned > start) ::munmap(m, aligned - start);
  uintptr_t end = start + len + kHuge;
  if (end > aligned + len) ::munmap(reinterpret_cast<void*>(aligned + len), end - (aligned + len));
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);  // a hint; refused is fine
#endif
  return reinterpret_cast<void*>(aligned);
}

void big_free(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kFromMap) {
    ::operator delete(p);
    return;
  }
  ::munmap(p, rounded(bytes));
}

}  // namespace platform
