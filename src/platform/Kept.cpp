// The count a Keeper waits on.
#include "platform/Kept.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string>

#include "platform/Log.h"

namespace murmelvane::platform {

void KeptCount::add() {
  std::lock_guard lock(mutex_);
  ++handles_;
}

void KeptCount::release() {
  std::function<void()> end;
  {
    std::lock_guard lock(mutex_);
    if (--handles_ != 0) return;
    end = std::move(orphan_);
    none_.notify_all();
  }
  if (end) end();
}

std::size_t KeptCount::waitForNone(std::chrono::steady_clock::duration patience) {
  std::unique_lock lock(mutex_);
  none_.wait_for(lock, patience, [this] { return handles_ == 0; });
  return handles_;
}

bool KeptCount::endWhenNone(std::chrono::steady_clock::duration patience, const std::type_info& what,
                            std::function<void()> end) {
  {
    std::unique_lock lock(mutex_);
    if (!none_.wait_for(lock, patience, [this] { return handles_ == 0; })) {
      const std::size_t handles = handles_;
      orphan_ = std::move(end);
      lock.unlock();
      int status = 0;
      char* readable = abi::__cxa_demangle(what.name(), nullptr, nullptr, &status);
      const std::string name = status == 0 && readable != nullptr ? readable : what.name();
      std::free(readable);
      static const Log log("platform", "Keeper");
      log.error(name + " outlived its owner: " + std::to_string(handles) +
                " handle(s) on it were still held; the last one to go ends it");
      return false;
    }
  }
  end();
  return true;
}

}  // namespace murmelvane::platform
