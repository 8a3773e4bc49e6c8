// Run-once: the first call runs its function, every later call (from any
// thread) waits for that first run to end and then does nothing. A first run
// that throws counts as not run. A thin wrapper over std::call_once for
// members; for process-wide services a function-local static does the same.
#pragma once

#include <mutex>
#include <utility>

namespace platform {

class RunOnce {
public:
    template <class F>
    void operator()(F&& f) {
        std::call_once(flag_, std::forward<F>(f));
    }

private:
    std::once_flag flag_;
};

}  // namespace platform
