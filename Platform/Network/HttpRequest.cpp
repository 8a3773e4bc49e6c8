/*
 * Gives the upper-case text of a method; a value outside the enumeration leaves the switch and
 * reads as GET.
 */
#include "Platform/Network/HttpRequest.h"

namespace platform {

std::string_view httpMethodText(HttpMethod method) {
    switch (method) {
        case HttpMethod::Get: return "GET";
        case HttpMethod::Post: return "POST";
        case HttpMethod::Put: return "PUT";
        case HttpMethod::Delete: return "DELETE";
    }
    return "GET";
}

}  // namespace platform
