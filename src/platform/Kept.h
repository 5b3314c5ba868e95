// How background work holds an object it uses but does not own: through a handle that keeps the
// object alive while the work holds it. The owner keeps the object in a Keeper; work gets a Kept
// from it. The Keeper's end waits until every handle it gave out is gone before the object goes, so
// a worker's handle never reaches an object that went first, whatever order its owner's members
// end in.
//
//   platform::Keeper<CloudSyncManager> sync(std::make_unique<CloudSyncManager>(...));  // the owner
//   tasks.run([drive = sync.handle()](std::stop_token stop) { drive->uploadSession(folder, stop); });
//
// A handle belongs in work and in the objects that the owner ends before the Keeper (a model over
// the service, say): a handle still held when its Keeper ends is a fault. Its Keeper then waits for
// it until a deadline, and past that leaves the object to its handles, with an error in the log:
// the last one to go ends it, rather than the Keeper under them.
//
// Threading: a Keeper is made and ended on one thread (its owner's); a handle may be copied, used
// and let go on any thread. The object itself keeps its own threading contract.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace murmelvane::platform {

// The count of a Keeper's handles, which the handles share with it.
class KeptCount {
 public:
  void add();
  void release();
  // Waits until no handle is out, or the deadline. True: none is; otherwise `end` is left to the
  // last handle to go, and the failure is logged with `what`.
  bool endWhenNone(std::chrono::steady_clock::duration patience, const std::type_info& what,
                   std::function<void()> end);
  // Waits until no handle is out, or the deadline; the handles still out then.
  std::size_t waitForNone(std::chrono::steady_clock::duration patience);

 private:
  std::mutex mutex_;
  std::condition_variable none_;
  std::size_t handles_ = 0;
  std::function<void()> orphan_;  // guarded by mutex_: what the last handle ends
};

template <typename T>
class Keeper;

// A handle on an object a Keeper owns: while it lives, so does the object. Empty by default (and
// once moved from); use it only when it is not empty.
template <typename T>
class Kept {
 public:
  Kept() = default;
  Kept(const Kept& other) : target_(other.target_), count_(other.count_) {
    if (count_) count_->add();
  }
  Kept(Kept&& other) noexcept : target_(std::exchange(other.target_, nullptr)), count_(std::move(other.count_)) {}
  // A handle on a base, or on the const object.
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
  Kept(const Kept<U>& other) : target_(other.target_), count_(other.count_) {  // NOLINT: widening
    if (count_) count_->add();
  }
  Kept& operator=(Kept other) noexcept {
    std::swap(target_, other.target_);
    std::swap(count_, other.count_);
    return *this;
  }
  ~Kept() {
    if (count_) count_->release();
  }

  explicit operator bool() const { return target_ != nullptr; }
  T* operator->() const { return &**this; }
  T& operator*() const {
    if (target_ == nullptr) throw std::logic_error("Kept: an empty handle was used");
    return *target_;
  }
  T* get() const { return target_; }

 private:
  template <typename>
  friend class Kept;
  template <typename>
  friend class Keeper;
  Kept(T* target, std::shared_ptr<KeptCount> count) : target_(target), count_(std::move(count)) {
    count_->add();
  }

  T* target_ = nullptr;
  std::shared_ptr<KeptCount> count_;
};

// Owns an object that background work uses through Kept handles; its end waits for them first.
template <typename T>
class Keeper {
 public:
  // How long the end waits for handles still held before it leaves the object to them.
  static constexpr std::chrono::seconds defaultPatience{30};

  Keeper() = default;
  explicit Keeper(std::unique_ptr<T> object, std::chrono::steady_clock::duration patience = defaultPatience)
      : object_(std::move(object)), patience_(patience) {}
  Keeper(const Keeper&) = delete;
  Keeper& operator=(const Keeper&) = delete;
  ~Keeper() { reset(); }

  // Ends the object held, once its handles are gone, and holds `object` instead.
  void reset(std::unique_ptr<T> object = nullptr) {
    if (object_) {
      T* going = object_.release();
      if (!count_->endWhenNone(patience_, typeid(T), [going] { delete going; })) count_ = std::make_shared<KeptCount>();
    }
    object_ = std::move(object);
  }

  // Ends the object once its handles are gone, waiting for them at most `patience` (not the
  // Keeper's own): for an owner that must not wait long. The handles still out then, the object
  // staying (the Keeper's end then waits for them as usual); 0 once it ended.
  std::size_t endWithin(std::chrono::steady_clock::duration patience) {
    if (!object_) return 0;
    if (const std::size_t left = count_->waitForNone(patience)) return left;
    object_.reset();
    return 0;
  }

  Kept<T> handle() const { return object_ ? Kept<T>(object_.get(), count_) : Kept<T>(); }

  explicit operator bool() const { return object_ != nullptr; }
  T& operator*() const { return *object_; }
  T* operator->() const { return object_.get(); }
  T* get() const { return object_.get(); }

 private:
  std::unique_ptr<T> object_;
  std::chrono::steady_clock::duration patience_ = defaultPatience;
  std::shared_ptr<KeptCount> count_ = std::make_shared<KeptCount>();
};

}  // namespace murmelvane::platform
