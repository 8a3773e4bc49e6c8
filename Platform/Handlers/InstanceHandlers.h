// Per-instance handlers: functions attached to one object for named
// operations, so that this one object answers those operations (also ones its
// class does not offer) by running the function. The object keeps its
// `InstanceHandlers` as a member and so owns its handlers.
//
// Each attachment is stored under a fresh key (a new random UUID text); the
// latest attachment for a name is the one that runs. A handler gets the
// object itself first and the operation's arguments after it, so it never
// needs to capture its own object; a handler that refers to the object that
// created it captures it weakly (`attachWeak` does that for the caller), so
// no cycle keeps either alive.
//
// Not locked: an object and its handlers are used on one thread (the thread
// the owner names). A running handler may attach or detach handlers of its
// own object; the running one completes first.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Records/Value.h"

namespace platform {

class InstanceHandlers {
public:
    using Handler = std::function<void(Object& self, const Array& arguments)>;

    // Attaches `handler` for the operation `name`; answers its fresh key.
    // An empty handler attaches nothing and answers an empty key.
    std::string attach(const std::string& name, Handler handler);

    // As `attach`, for a handler that needs the object that creates it: the
    // creator is held weakly and the handler runs only while it lives.
    template <class Creator>
    std::string attachWeak(const std::string& name, const std::shared_ptr<Creator>& creator,
                           std::function<void(Creator& creator, Object& self, const Array& arguments)> handler) {
        if (!handler) return {};
        std::weak_ptr<Creator> weakCreator = creator;
        return attach(name, [weakCreator, handler = std::move(handler)](Object& self, const Array& arguments) {
            if (auto strong = weakCreator.lock()) handler(*strong, self, arguments);
        });
    }

    // Removes the attachment under `key`; no effect for an unknown key.
    void detach(const std::string& key);

    // Whether a handler is attached for `name`.
    bool answers(const std::string& name) const;
    // The names with a handler, in name order.
    std::vector<std::string> names() const;

    // Runs the handler for `name` with `self` and the arguments; answers
    // whether one ran.
    bool invoke(const std::string& name, Object& self, const Array& arguments) const;

    // A new random UUID in upper-case text form.
    static std::string freshKey();

private:
    struct Attachment {
        std::string name;
        std::shared_ptr<const Handler> handler;
        unsigned long long order;
    };
    std::map<std::string, Attachment> byKey_;
    unsigned long long nextOrder_ = 0;
};

}  // namespace platform
