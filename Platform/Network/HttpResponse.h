// What the server said about an exchange that got an HTTP answer: its status
// code (any code, errors included). A plain value; any thread.
#pragma once

namespace platform {

struct HttpResponse {
    int statusCode = 0;
};

}  // namespace platform
