/*
 * Takes over the program's global operator new and delete, and tallies the requests made while
 * counting is switched on. Each new form passes the request through count() and then to one
 * allocation loop, the nothrow forms by way of a wrapper that turns exceptions into null. The flag
 * and the tally are atomics shared by all threads; start() and stop() work on nothing else.
 */
#include "counting_new.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// Apart from the count, these behave as the standard ones do: the throwing
// forms call the new-handler until memory comes or there is none, the
// nothrow forms return null where those throw. Aligned blocks come from
// posix_memalign, which free() releases, so every delete is free().

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

// Runs before the allocation, so a request that then fails is in the tally too, and one that needs
// several tries counts once.
void count() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

void *allocate(std::size_t size, std::size_t alignment) {
  // malloc(0) may return null, which the loop would take for lack of memory, while new must give a
  // non-null pointer even for size zero.
  if (size == 0) size = 1;
  for (;;) {
    void *p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
      p = std::malloc(size);
    } else if (posix_memalign(&p, std::max(alignment, sizeof(void *)), size) != 0) {
      // After a failure the value left in p can't be relied on, so it is cleared for the test
      // below.
      p = nullptr;
    }
    if (p) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    // A handler that returns leads to another try. It is fetched afresh each round, so one that
    // uninstalls itself ends the loop with bad_alloc.
    handler();
  }
}

void *allocate_or_null(std::size_t size, std::size_t alignment) noexcept {
  // Catches everything, since a new-handler may throw too and noexcept would then end the program.
  try {
    return allocate(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

constexpr std::size_t plain = alignof(std::max_align_t);

}  // namespace

namespace counting_new {

void start() {
  // Cleared before the flag goes up; the other way round, a request from another thread could be
  // counted and then wiped.
  allocations = 0;
  counting = true;
}

long stop() {
  counting = false;
  return allocations;
}

}  // namespace counting_new

void *operator new(std::size_t size) {
  count();
  return allocate(size, plain);
}
void *operator new[](std::size_t size) {
  // Goes straight to allocate(): calling the plain form would count one request twice.
  count();
  return allocate(size, plain);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  count();
  return allocate_or_null(size, plain);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  count();
  return allocate_or_null(size, plain);
}
void *operator new(std::size_t size, std::align_val_t alignment) {
  count();
  return allocate(size, static_cast<std::size_t>(alignment));
}
void *operator new[](std::size_t size, std::align_val_t alignment) {
  count();
  return allocate(size, static_cast<std::size_t>(alignment));
}
void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  count();
  return allocate_or_null(size, static_cast<std::size_t>(alignment));
}
void *operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  count();
  return allocate_or_null(size, static_cast<std::size_t>(alignment));
}

// free() ignores null and needs neither size nor alignment, so the forms below drop those
// arguments.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
