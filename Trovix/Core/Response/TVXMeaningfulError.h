// A failure reported to the host app: a TVXMeaningfulMessage with an error
// number (the SDK's own 11001 to 11026 from TVXErrorHandlerService, or the
// reader's, the gateway's and the login's), a domain and a fatal flag.
//
// The domain is the host app's bundle identifier, taken when the error is
// made; the SDK never sets `isFatal`. A plain record, used on one thread at a
// time.
#pragma once

#include "Trovix/Core/Response/TVXMeaningfulMessage.h"

#include <cstdint>

namespace trovix {

class TVXMeaningfulError : public TVXMeaningfulMessage {
public:
    TVXMeaningfulError() = default;
    // initWithSource:code:message:detail: and initWithSource:code:message:detail:title:
    TVXMeaningfulError(platform::Value source, std::int64_t code, Text message, Text detail,
                       Text title = std::nullopt);

    const Text& domain() const { return domain_; }
    void setDomain(Text v) { domain_ = std::move(v); }
    std::int64_t code() const { return code_; }
    void setCode(std::int64_t v) { code_ = v; }
    bool isFatal() const { return isFatal_; }
    void setIsFatal(bool v) { isFatal_ = v; }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    Text domain_;
    std::int64_t code_ = 0;
    bool isFatal_ = false;
};

}  // namespace trovix
