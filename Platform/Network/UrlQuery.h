// The variables of a URL's query part, as a redirect hands them back to an
// app: everything up to the first "?" is skipped, the rest is split at "&"
// (empty segments dropped) and each segment is kept as "name=value", in URL
// order. Nothing is percent-decoded: a value reads exactly as it stands in
// the address. A value; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

class UrlQuery {
public:
    explicit UrlQuery(const std::string& url);

    // The query's segments, in URL order.
    const std::vector<std::string>& variables() const { return variables_; }
    // The text after "name=" of the first segment that starts with it and is
    // longer; nothing otherwise (so an empty value reads as absent).
    std::optional<std::string> valueForVariable(const std::string& name) const;

private:
    std::vector<std::string> variables_;
};

}  // namespace platform
