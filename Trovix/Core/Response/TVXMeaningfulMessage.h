// What the SDK tells the host app about progress and prompts (reader events,
// transaction results): where it comes from, a short text, a longer
// explanation, a suggested action and a heading. TVXMeaningfulError derives
// from it for failures.
//
// Built by whoever reports and handed to the host app's handlers; a plain
// record, used on one thread at a time.
#pragma once

#include "Platform/Records/ClassDescription.h"
#include "Platform/Records/KeyValueObject.h"
#include "Platform/Records/Value.h"

#include <optional>
#include <string>

namespace trovix {

class TVXMeaningfulMessage : public platform::KeyValueObject {
public:
    using Text = std::optional<std::string>;

    TVXMeaningfulMessage() = default;
    // initWithSource:message:detail: and initWithSource:message:detail:title:
    TVXMeaningfulMessage(platform::Value source, Text message, Text detail, Text title = std::nullopt);

    // Usually a text: the message itself, or a short label such as "Phone Error".
    const platform::Value& source() const { return source_; }
    void setSource(platform::Value v) { source_ = std::move(v); }
    const Text& message() const { return message_; }
    void setMessage(Text v) { message_ = std::move(v); }
    const Text& detail() const { return detail_; }
    void setDetail(Text v) { detail_ = std::move(v); }
    // Never filled by the SDK.
    const Text& suggestedAction() const { return suggestedAction_; }
    void setSuggestedAction(Text v) { suggestedAction_ = std::move(v); }
    const Text& title() const { return title_; }
    void setTitle(Text v) { title_ = std::move(v); }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    platform::Value source_;
    Text message_;
    Text detail_;
    Text suggestedAction_;
    Text title_;
};

}  // namespace trovix
