#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <QObject>
#include <QPointer>

// Window messages between worker threads and windows. Message numbers stay as
// the design numbers them: WM_USER + n.
constexpr uint32_t WM_USER = 0x400;

using WParam = intptr_t;
using LParam = intptr_t;
using MessageResult = intptr_t;

// Receiver of posted and sent messages. Post queues the message and returns
// at once; Send blocks until the receiver has handled it and returns the
// handler's result.
class MessageTarget {
  public:
    virtual ~MessageTarget() = default;
    virtual bool Post(uint32_t msg, WParam wparam = 0, LParam lparam = 0) = 0;
    virtual MessageResult Send(uint32_t msg, WParam wparam = 0, LParam lparam = 0) = 0;
};

using MessageHandler = std::function<MessageResult(uint32_t msg, WParam wparam, LParam lparam)>;

// Delivers messages as custom QEvents on the thread of a QObject; the handler
// runs there. Send from the receiver's own thread calls the handler directly.
// A message to a receiver that is gone is dropped (Post returns false, Send 0).
class QtMessageTarget : public MessageTarget {
  public:
    QtMessageTarget(QObject* context, MessageHandler handler);
    ~QtMessageTarget() override;
    bool Post(uint32_t msg, WParam wparam = 0, LParam lparam = 0) override;
    MessageResult Send(uint32_t msg, WParam wparam = 0, LParam lparam = 0) override;

  private:
    class Receiver;
    Receiver* receiver_;  // owned by the context's thread; deleted with deleteLater
};

// Records every message; Send answers with a settable result. For tests, and
// for headless front ends that read the messages afterwards.
class RecordingMessageTarget : public MessageTarget {
  public:
    struct Message {
        uint32_t msg;
        WParam wparam;
        LParam lparam;
        bool sent;
    };

    bool Post(uint32_t msg, WParam wparam = 0, LParam lparam = 0) override;
    MessageResult Send(uint32_t msg, WParam wparam = 0, LParam lparam = 0) override;

    void SetSendResult(MessageResult result);
    // Called for every message after it is recorded (on the sender's thread).
    void SetObserver(MessageHandler observer);
    std::vector<Message> Messages() const;
    std::vector<Message> MessagesOf(uint32_t msg) const;
    void Clear();
    // Waits until a message with this number arrives; false on time-out.
    bool WaitFor(uint32_t msg, int timeout_ms);

  private:
    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable cv_;
    std::vector<Message> messages_;
    MessageResult send_result_ = 0;
    MessageHandler observer_;
};
