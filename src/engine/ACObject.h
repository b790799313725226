#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// Reference-counted, lockable root of the engine's data objects. Users of an
// object take its object lock around every access to its contents; the
// reference count has a lock of its own so that counting never waits for a
// long queue operation. Derived classes inherit it virtually.
class ACObject {
  public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFF;  // Lock time-out: wait without limit

    ACObject();
    virtual ~ACObject();
    ACObject(const ACObject&) = delete;
    ACObject& operator=(const ACObject&) = delete;

    virtual uint32_t AddRef();
    // Count 0 stays 0 and returns 0; 1 -> 0 destroys the object (after leaving
    // the reference lock) and returns 0; otherwise returns the new count.
    virtual uint32_t Release();
    virtual int Reserved1() { return 0; }
    virtual int Reserved2() { return 0; }
    virtual int Reserved3(int* out) {
        if (out) *out = 1;
        return 1;
    }
    virtual const char* GetClassName() const { return class_name_; }
    virtual uint32_t GetObjectID() const { return serial_; }
    // kInfinite waits without limit; any other value makes one attempt and
    // then polls every 100 ms until that many milliseconds have passed
    // (0: exactly one attempt). Returns 1 when held, 0 on time-out.
    virtual int Lock(uint32_t timeout_ms = kInfinite);
    virtual void Unlock();

    uint32_t RefCount() const;

  private:
    mutable std::mutex ref_lock_;  // guards ref_count_
    uint32_t ref_count_ = 0;
    const char* const class_name_ = "ACObject";
    const uint32_t serial_;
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
