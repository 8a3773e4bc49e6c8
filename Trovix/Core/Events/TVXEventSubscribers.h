// The subscriber list of an event bus, shared by the reader event bus and
// the update bus: an ordered list of listeners held strongly, each at most
// once (identity), and the delivery of one callback to it.
//
// A delivery walks a snapshot taken when it starts: a listener removed by an
// earlier handler still hears this callback (the snapshot keeps it alive),
// one added meanwhile hears only later ones. Only listeners that answer the
// callback are offered it, in list order, synchronously.
//
// `L` has `bool answers(Op) const` and `void perform(Op, const platform::Array&)`.
// Owned by its bus; the bus's thread (the main thread), no lock.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "Platform/Records/Value.h"

namespace trovix {

template <class L>
class TVXEventSubscribers {
public:
    using Listener = std::shared_ptr<L>;
    using Listeners = std::vector<Listener>;

    // Appends the listener unless it is listed already; null is ignored.
    void add(const Listener& listener) {
        if (!listener || contains(listener)) return;
        list_.push_back(listener);
    }
    void add(const Listeners& listeners) {
        for (const auto& l : listeners) add(l);
    }
    void remove(const Listener& listener) { list_.erase(std::remove(list_.begin(), list_.end(), listener), list_.end()); }
    // Removes, in one step, those of the listeners that are listed; the rest
    // keeps its order.
    void remove(const Listeners& listeners) {
        Listeners present;
        for (const auto& l : listeners)
            if (contains(l)) present.push_back(l);
        list_.erase(std::remove_if(list_.begin(), list_.end(),
                                   [&](const Listener& s) {
                                       return std::find(present.begin(), present.end(), s) != present.end();
                                   }),
                    list_.end());
    }
    // Replaces the list; a listener given twice is kept at its first place,
    // null listeners are dropped.
    void set(const Listeners& listeners) {
        list_.clear();
        add(listeners);
    }
    const Listeners& list() const { return list_; }

    template <class Op>
    void deliver(Op callback, const platform::Array& arguments) const {
        const Listeners snapshot = list_;
        for (const auto& listener : snapshot)
            if (listener->answers(callback)) listener->perform(callback, arguments);
    }

private:
    bool contains(const Listener& l) const { return std::find(list_.begin(), list_.end(), l) != list_.end(); }

    Listeners list_;
};

}  // namespace trovix
