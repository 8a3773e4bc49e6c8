/*
 * Cuts the query into segments once, at construction; look-ups then scan them in order, so the
 * first match wins.
 */
#include "Platform/Network/UrlQuery.h"

namespace platform {

UrlQuery::UrlQuery(const std::string& url) {
    const auto question = url.find('?');
    if (question == std::string::npos) return;
    std::size_t start = question + 1;
    while (start <= url.size()) {
        auto end = url.find('&', start);
        if (end == std::string::npos) end = url.size();
        // In "a?x=1&&y=2" the gap between the ampersands has end equal to start and is dropped,
        // leaving x=1 and y=2.
        if (end > start) variables_.push_back(url.substr(start, end - start));
        start = end + 1;
    }
}

std::optional<std::string> UrlQuery::valueForVariable(const std::string& name) const {
    const std::string prefix = name + "=";
    for (const auto& variable : variables_) {
        if (variable.size() > prefix.size() && variable.compare(0, prefix.size(), prefix) == 0) {
            return variable.substr(prefix.size());
        }
    }
    return std::nullopt;
}

}  // namespace platform
