/*
 * Builds error records on top of the message record and describes their extra properties. An error
 * made with the full constructor takes its domain from the running app's bundle, while one made by
 * the factory starts with no domain and code 0 until they are set.
 */
#include "Trovix/Core/Response/TVXMeaningfulError.h"

#include "Platform/Resources/Bundle.h"
#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"

namespace trovix {

TVXMeaningfulError::TVXMeaningfulError(platform::Value source, std::int64_t code, Text message, Text detail,
                                       Text title)
    : TVXMeaningfulMessage(std::move(source), std::move(message), std::move(detail), std::move(title)),
      domain_(platform::Bundle::mainBundle()->bundleIdentifier()),
      code_(code) {}

const platform::ClassDescription& TVXMeaningfulError::describedClass() {
    using E = TVXMeaningfulError;
    // Source, message, detail and title come from the parent's table.
    static const platform::ClassDescription table =
        platform::PropertyTable<E>("TVXMeaningfulError", NSObjectHelper::kSDKLibrary, &TVXMeaningfulMessage::describedClass())
            .property("domain", &E::domain, &E::setDomain)
            .property("code", &E::code, &E::setCode)
            .property("isFatal", &E::isFatal, &E::setIsFatal)
            .factory([] { return std::make_shared<E>(); })
            .build();
    return table;
}

}  // namespace trovix
