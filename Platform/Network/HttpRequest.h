// One HTTP exchange as the kit asks for it: a URL, a method, the headers
// exactly as given (names and letter case kept, in order), an optional body
// and an optional limit on how long the exchange may take (unset: the
// client's own limit). A plain value; any thread.
#pragma once

#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Records/Hex.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

enum class HttpMethod { Get, Post, Put, Delete };

// "GET", "POST", "PUT", "DELETE".
std::string_view httpMethodText(HttpMethod method);

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string url;
    HttpMethod method = HttpMethod::Get;
    HttpHeaderList headers;
    std::optional<Bytes> body;
    std::optional<Duration> timeout;
};

}  // namespace platform
