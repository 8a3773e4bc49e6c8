/*
 * Stores handlers by unique key and finds them by name through a scan of the attachments. A
 * growing order number decides which of several handlers for one name runs.
 */
#include "Platform/Handlers/InstanceHandlers.h"

#include <uuid/uuid.h>

namespace platform {

std::string InstanceHandlers::freshKey() {
    uuid_t id;
    uuid_generate_random(id);
    // A UUID's text is 36 characters plus the terminating zero.
    char text[37];
    uuid_unparse_upper(id, text);
    return text;
}

std::string InstanceHandlers::attach(const std::string& name, Handler handler) {
    if (!handler) return {};
    std::string key = freshKey();
    while (byKey_.count(key)) key = freshKey();
    byKey_[key] = Attachment{name, std::make_shared<const Handler>(std::move(handler)), nextOrder_++};
    return key;
}

void InstanceHandlers::detach(const std::string& key) { byKey_.erase(key); }

bool InstanceHandlers::answers(const std::string& name) const {
    for (const auto& [key, a] : byKey_)
        if (a.name == name) return true;
    return false;
}

std::vector<std::string> InstanceHandlers::names() const {
    // The map drops duplicate names and sorts the rest.
    std::map<std::string, bool> seen;
    for (const auto& [key, a] : byKey_) seen[a.name] = true;
    std::vector<std::string> out;
    for (const auto& [name, unused] : seen) out.push_back(name);
    return out;
}

bool InstanceHandlers::invoke(const std::string& name, Object& self, const Array& arguments) const {
    const Attachment* latest = nullptr;
    // Keys are random, so map order says nothing about age. With orders 3 and 7 under one name, 7
    // runs; once it is detached, 3 answers again.
    for (const auto& [key, a] : byKey_)
        if (a.name == name && (!latest || a.order > latest->order)) latest = &a;
    if (!latest) return false;
    // Held for the call: the handler may detach itself while it runs.
    const auto handler = latest->handler;
    (*handler)(self, arguments);
    return true;
}

}  // namespace platform
