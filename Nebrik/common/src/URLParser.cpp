/*
 * Hands the URL text to the platform's query reader and answers lookups from it.
 */
#include "Nebrik/common/src/URLParser.h"

namespace trovix {

URLParser::URLParser(const std::string& urlString) : query_(urlString) {}

std::optional<std::string> URLParser::valueForVariable(const std::string& name) const {
    return query_.valueForVariable(name);
}

}  // namespace trovix
