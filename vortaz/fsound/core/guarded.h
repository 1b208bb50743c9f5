// guarded.h - a value reachable only under its mutex.
#ifndef VORTAZ_FSOUND_CORE_GUARDED_H
#define VORTAZ_FSOUND_CORE_GUARDED_H

#include <mutex>
#include <utility>

namespace fsound {

// What the mutex guards is what the type guards: the value is reached
// only through lock(), which holds the mutex while the access lives.
template <typename T>
class c_guarded {
 public:
  template <typename... A>
  explicit c_guarded(A &&...args) : value_(std::forward<A>(args)...) {}

  template <typename V>
  class c_access {
   public:
    c_access(std::mutex &m, V &value) : lock_(m), value_(value) {}
    V *operator->() const { return &value_; }
    V &operator*() const { return value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    V &value_;
  };

  c_access<T> lock() { return c_access<T>(mutex_, value_); }
  c_access<const T> lock() const { return c_access<const T>(mutex_, value_); }

 private:
  mutable std::mutex mutex_;
  T value_;
};

}  // namespace fsound

#endif
