/*
 * Fills the message record and describes it by name, as the root table that the error class
 * extends. The constructor takes its arguments by value and moves them into the fields.
 */
#include "Trovix/Core/Response/TVXMeaningfulMessage.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

// The suggested action is not a parameter and stays unset until its setter is called; the title is
// also unset when the caller omits it.
TVXMeaningfulMessage::TVXMeaningfulMessage(platform::Value source, Text message, Text detail, Text title)
    : source_(std::move(source)), message_(std::move(message)), detail_(std::move(detail)), title_(std::move(title)) {}

const platform::ClassDescription& TVXMeaningfulMessage::describedClass() {
    using M = TVXMeaningfulMessage;
    static const platform::ClassDescription table =
        platform::PropertyTable<M>("TVXMeaningfulMessage", NSObjectHelper::kSDKLibrary, nullptr)
            .property("source", &M::source, &M::setSource)
            .property("message", &M::message, &M::setMessage)
            .property("detail", &M::detail, &M::setDetail)
            .property("suggestedAction", &M::suggestedAction, &M::setSuggestedAction)
            .property("title", &M::title, &M::setTitle)
            .factory([] { return std::make_shared<M>(); })
            .build();
    return table;
}

}  // namespace trovix
