// One queued event of the gateway SDK: its number (a `CoreRequestType`) and
// its data, a record shared by reference: every listener of the event sees
// the same record and may pass it on.
//
// Made by any producer, then read by the runner and its listeners one at a
// time; the record is not locked (only one listener touches it at a time).
#pragma once

#include "Platform/Records/Value.h"

#include <functional>
#include <memory>
#include <vector>

namespace trovix {

class GDRLEvent {
public:
    explicit GDRLEvent(int requestType) : requestType_(requestType) {}
    GDRLEvent(int requestType, std::shared_ptr<platform::Dictionary> eventData)
        : requestType_(requestType), eventData_(std::move(eventData)) {}

    int requestType() const { return requestType_; }
    // May be null (an event made without data).
    const std::shared_ptr<platform::Dictionary>& eventData() const { return eventData_; }

    // A cancel's observer: called on the runner's queue, once the cancel
    // has been handled, with the requests it dropped (possibly none).
    using DroppedHandler = std::function<void(std::vector<std::shared_ptr<GDRLEvent>> dropped)>;
    const DroppedHandler& droppedHandler() const { return droppedHandler_; }
    void setDroppedHandler(DroppedHandler handler) { droppedHandler_ = std::move(handler); }

private:
    int requestType_;
    std::shared_ptr<platform::Dictionary> eventData_;
    DroppedHandler droppedHandler_;
};

}  // namespace trovix
