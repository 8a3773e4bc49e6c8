// The variables of a URL's query part, for the redirect of the hosted login,
// as the gateway SDK names them. The reading itself is the platform's query
// reader (platform::UrlQuery): everything up to the first "?" is skipped, the
// rest split at "&" (empty segments dropped), each segment kept as
// "name=value" in URL order; values are not percent-decoded. A value; any
// thread.
#pragma once

#include "Platform/Network/UrlQuery.h"

#include <optional>
#include <string>
#include <vector>

namespace trovix {

class URLParser {
public:
    // initWithURLString:
    explicit URLParser(const std::string& urlString);

    const std::vector<std::string>& variables() const { return query_.variables(); }
    // The text after "name=" of the first segment that starts with it and is
    // longer; nothing otherwise (an empty value included).
    std::optional<std::string> valueForVariable(const std::string& name) const;

private:
    platform::UrlQuery query_;
};

}  // namespace trovix
