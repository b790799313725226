/*
 * Delivers numbered messages with two parameters to a handler, either through Qt's event queue or
 * into a list for inspection. In the Qt target, Post queues an event and returns, while Send runs
 * the handler directly on the receiver's thread and from any other thread queues an event and
 * blocks on a promise for the answer. The recording target stores each message under its mutex,
 * wakes WaitFor and then calls the observer, if one is set.
 */
#include "platform/MessageTarget.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace {

const QEvent::Type kMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

struct MessageEvent : QEvent {
    MessageEvent(uint32_t m, WParam w, LParam l, std::shared_ptr<std::promise<MessageResult>> reply)
        : QEvent(kMessageEventType), msg(m), wparam(w), lparam(l), reply(std::move(reply)) {}
    uint32_t msg;
    WParam wparam;
    LParam lparam;
    std::shared_ptr<std::promise<MessageResult>> reply;  // set for sent messages
};

}  // namespace

// Lives on the thread that is to handle messages and outlasts the target until that thread's event
// loop deletes it. Once disabled it still answers sent messages, with 0, so a blocked sender is
// released.
class QtMessageTarget::Receiver : public QObject {
public:
    explicit Receiver(MessageHandler handler) : handler_(std::move(handler)) {}

    // The target is gone: messages still queued are dropped, not handled.
    void Disable() { enabled_ = false; }

    bool event(QEvent* e) override {
        if (e->type() != kMessageEventType) return QObject::event(e);
        auto* m = static_cast<MessageEvent*>(e);
        MessageResult result = enabled_ && handler_ ? handler_(m->msg, m->wparam, m->lparam) : 0;
        if (m->reply) m->reply->set_value(result);
        return true;
    }

    MessageResult Call(uint32_t msg, WParam w, LParam l) {
        return enabled_ && handler_ ? handler_(msg, w, l) : 0;
    }

private:
    MessageHandler handler_;
    std::atomic<bool> enabled_{true};  // cleared by the target's destructor
};

QtMessageTarget::QtMessageTarget(QObject* context, MessageHandler handler)
    : receiver_(new Receiver(std::move(handler))) {
    // Queued events run on the thread the receiver belongs to; without a context that is the
    // creating thread.
    if (context) receiver_->moveToThread(context->thread());
}

QtMessageTarget::~QtMessageTarget() {
    receiver_->Disable();
    // Deleted by its own thread's loop, since it may be another thread that destroys the target.
    receiver_->deleteLater();
}

bool QtMessageTarget::Post(uint32_t msg, WParam wparam, LParam lparam) {
    QCoreApplication::postEvent(receiver_, new MessageEvent(msg, wparam, lparam, nullptr));
    return true;
}

MessageResult QtMessageTarget::Send(uint32_t msg, WParam wparam, LParam lparam) {
    // Queueing here would deadlock: this thread would wait for an event that it alone can process.
    if (QThread::currentThread() == receiver_->thread()) return receiver_->Call(msg, wparam, lparam);
    auto reply = std::make_shared<std::promise<MessageResult>>();
    auto future = reply->get_future();
    QCoreApplication::postEvent(receiver_, new MessageEvent(msg, wparam, lparam, reply));
    // The receiver's event loop answers; if it is shut down the event is
    // destroyed unanswered and the promise reports a broken promise.
    try {
        return future.get();
    } catch (const std::future_error&) {
        return 0;
    }
}

bool RecordingMessageTarget::Post(uint32_t msg, WParam wparam, LParam lparam) {
    MessageHandler observer;
    {
        std::lock_guard lock(mutex_);
        messages_.push_back({msg, wparam, lparam, false});
        observer = observer_;
    }
    cv_.notify_all();
    // Called without the mutex, so the observer may itself use this target, for example to read
    // the recorded messages.
    if (observer) observer(msg, wparam, lparam);
    return true;
}

MessageResult RecordingMessageTarget::Send(uint32_t msg, WParam wparam, LParam lparam) {
    MessageHandler observer;
    MessageResult result;
    {
        std::lock_guard lock(mutex_);
        messages_.push_back({msg, wparam, lparam, true});
        observer = observer_;
        result = send_result_;
    }
    cv_.notify_all();
    if (observer) return observer(msg, wparam, lparam);
    return result;
}

void RecordingMessageTarget::SetSendResult(MessageResult result) {
    std::lock_guard lock(mutex_);
    send_result_ = result;
}

void RecordingMessageTarget::SetObserver(MessageHandler observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::vector<RecordingMessageTarget::Message> RecordingMessageTarget::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<RecordingMessageTarget::Message> RecordingMessageTarget::MessagesOf(uint32_t msg) const {
    std::lock_guard lock(mutex_);
    std::vector<Message> out;
    for (const auto& m : messages_)
        if (m.msg == msg) out.push_back(m);
    return out;
}

void RecordingMessageTarget::Clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

bool RecordingMessageTarget::WaitFor(uint32_t msg, int timeout_ms) {
    std::unique_lock lock(mutex_);
    // Looks through the whole recording, so a message that came before the call counts; Clear
    // first to wait for a new one.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        for (const auto& m : messages_)
            if (m.msg == msg) return true;
        return false;
    });
}
