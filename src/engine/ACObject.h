#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// Lockable root of the engine's data objects. Users of an object take its
// object lock around every access to its contents. Derived classes inherit
// it virtually.
class ACObject {
  public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFF;  // Lock time-out: wait without limit

    ACObject();
    virtual ~ACObject();
    ACObject(const ACObject&) = delete;
    ACObject& operator=(const ACObject&) = delete;

    // kInfinite waits without limit; any other value makes one attempt and
    // then polls every 100 ms until that many milliseconds have passed
    // (0: exactly one attempt). Returns 1 when held, 0 on time-out.
    virtual int Lock(uint32_t timeout_ms = kInfinite);
    virtual void Unlock();

  private:
    std::timed_mutex object_lock_;
};

// Holds an ACObject's object lock for a scope (infinite wait).
class ACObjectLock {
  public:
    explicit ACObjectLock(ACObject& object) : object_(object) { object_.Lock(ACObject::kInfinite); }
    ~ACObjectLock() { object_.Unlock(); }
    ACObjectLock(const ACObjectLock&) = delete;
    ACObjectLock& operator=(const ACObjectLock&) = delete;

  private:
    ACObject& object_;
};
