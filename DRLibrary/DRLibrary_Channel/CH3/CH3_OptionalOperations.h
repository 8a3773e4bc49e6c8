// The set of optional operations one delegate answers, fixed when the
// delegate is made. Every delegate interface of the channel layer has only
// optional operations (a few are marked required); the caller asks
// `answers` before it calls one, because whether a delegate answers is
// observable (an unanswered operation is skipped, not defaulted).
//
// `Operation` is the interface's enum class, ending in `Count`. Immutable
// after construction: any thread.
#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>

namespace trovix {

template <class Operation>
class CH3_OptionalOperations {
public:
    static constexpr std::size_t kCount = static_cast<std::size_t>(Operation::Count);

    // Answers exactly the operations listed.
    CH3_OptionalOperations(std::initializer_list<Operation> answered) {
        for (Operation op : answered) bits_.set(static_cast<std::size_t>(op));
    }
    // Answers every operation.
    static CH3_OptionalOperations all() {
        CH3_OptionalOperations ops{};
        ops.bits_.set();
        return ops;
    }
    // Every operation but those listed.
    static CH3_OptionalOperations allBut(std::initializer_list<Operation> left) {
        CH3_OptionalOperations ops = all();
        for (Operation op : left) ops.bits_.reset(static_cast<std::size_t>(op));
        return ops;
    }

    bool answers(Operation op) const { return bits_.test(static_cast<std::size_t>(op)); }

private:
    std::bitset<kCount> bits_;
};

}  // namespace trovix
