#pragma once

#include "platform/Event.h"

// The three reader run events, one per container family (the playback state
// owns them; the engine reads them). While none is set, the engine's entry
// points accept and discard input, which releases a reader blocked on a full
// queue.
class ReaderRunEvents {
  public:
    enum Family { kKvr = 0, kAvi = 1, kFlv = 2, kFamilies = 3 };

    Event& For(int family) { return events_[family]; }
    bool AnySet() const {
        for (const auto& e : events_)
            if (e.IsSet()) return true;
        return false;
    }
    void ResetAll() {
        for (auto& e : events_) e.Reset();
    }

  private:
    Event events_[kFamilies]{Event(Event::Reset::Manual), Event(Event::Reset::Manual),
                             Event(Event::Reset::Manual)};
};
