// BigAlloc: an allocator for the large arrays behind indexes and searches.
//
// Those arrays are visited in random order. On the small (4 KB) pages of
// the heap nearly every such visit also misses the processor's address
// cache; on huge pages, where the system offers them, it rarely does.
// Arrays under a few megabytes come from the heap as usual. The memory is
// owned by the container that holds the allocator.
#pragma once

#include <cstddef>

namespace platform {

void* big_alloc(size_t bytes);
void big_free(void* p, size_t bytes);

template <class T>
struct BigAlloc {
  using value_type = T;
  BigAlloc() = default;
  template <class U>
  BigAlloc(const BigAlloc<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(big_alloc(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { big_free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const BigAlloc<U>&) const { return true; }
};

}  // namespace platform
