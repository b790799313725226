#pragma once

#include "container/RecordingContainer.h"
#include "platform/Event.h"

// The three reader run events, one per container family (the playback state
// owns them; the engine reads them). While none is set, the engine's entry
// points accept and discard input, which releases a reader blocked on a full
// queue.
class ReaderRunEvents {
  public:
    Event& For(RecordingContainer family) { return events_[IndexOf(family)]; }
    bool AnySet() const {
        for (const auto& e : events_)
            if (e.IsSet()) return true;
        return false;
    }
    void SetAll() {
        for (auto& e : events_) e.Set();
    }
    void ResetAll() {
        for (auto& e : events_) e.Reset();
    }

  private:
    Event events_[kContainerCount]{Event(Event::Reset::Manual), Event(Event::Reset::Manual),
                                   Event(Event::Reset::Manual)};
};
