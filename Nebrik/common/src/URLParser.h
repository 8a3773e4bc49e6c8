// The variables of a URL's query part, for the redirect of the hosted login:
// everything up to the first "?" is skipped, the rest split at "&" (empty
// segments dropped), each segment kept as "name=value" in URL order. Values
// are not percent-decoded. A value; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trovix {

class URLParser {
public:
    // initWithURLString:
    explicit URLParser(const std::string& urlString);

    const std::vector<std::string>& variables() const { return variables_; }
    // The text after "name=" of the first segment that starts with it and is
    // longer; nothing otherwise (an empty value included).
    std::optional<std::string> valueForVariable(const std::string& name) const;

private:
    std::vector<std::string> variables_;
};

}  // namespace trovix
