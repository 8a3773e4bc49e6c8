// Anything the event runner hands events to. `handle` runs on the runner's
// queue; a listener that finishes elsewhere (the fan-out delivers on the main
// queue) overrides `handleThen` and calls `done` once it has finished, from
// any queue. The runner moves on only after `done`, so events stay strictly
// one at a time, and no queue waits on another meanwhile.
#pragma once

#include "Nebrik/core-sdk/src/sdk/event/GDRLEvent.h"

#include <functional>
#include <memory>

namespace trovix {

class CoreEventListener {
public:
    virtual ~CoreEventListener() = default;

    virtual void handle(const std::shared_ptr<GDRLEvent>& event) = 0;
    virtual void handleThen(const std::shared_ptr<GDRLEvent>& event, std::function<void()> done) {
        handle(event);
        done();
    }
};

}  // namespace trovix
