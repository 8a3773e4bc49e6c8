#include "Nebrik/common/src/URLParser.h"

namespace trovix {

URLParser::URLParser(const std::string& urlString) {
    const auto question = urlString.find('?');
    if (question == std::string::npos) return;
    std::size_t start = question + 1;
    while (start <= urlString.size()) {
        auto end = urlString.find('&', start);
        if (end == std::string::npos) end = urlString.size();
        if (end > start) variables_.push_back(urlString.substr(start, end - start));
        start = end + 1;
    }
}

std::optional<std::string> URLParser::valueForVariable(const std::string& name) const {
    const std::string prefix = name + "=";
    for (const auto& variable : variables_) {
        if (variable.size() > prefix.size() && variable.compare(0, prefix.size(), prefix) == 0) {
            return variable.substr(prefix.size());
        }
    }
    return std::nullopt;
}

}  // namespace trovix
