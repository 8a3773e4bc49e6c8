#include "Trovix/Core/Response/TVXMeaningfulError.h"

#include "Platform/PropertyTable.h"

namespace trovix {

namespace {

// The host app's bundle identifier.
std::optional<std::string> hostBundleIdentifier() {
    return std::nullopt;  // MERGE: platform::Bundle::mainBundle()->bundleIdentifier()
}

}  // namespace

TVXMeaningfulError::TVXMeaningfulError(platform::Value source, std::int64_t code, Text message, Text detail,
                                       Text title)
    : TVXMeaningfulMessage(std::move(source), std::move(message), std::move(detail), std::move(title)),
      domain_(hostBundleIdentifier()),
      code_(code) {}

const platform::ClassDescription& TVXMeaningfulError::propertyTable() {
    using E = TVXMeaningfulError;
    static const platform::ClassDescription table =
        platform::PropertyTable<E>("TVXMeaningfulError", &TVXMeaningfulMessage::propertyTable())
            .property("domain", &E::domain, &E::setDomain)
            .property("code", &E::code, &E::setCode)
            .property("isFatal", &E::isFatal, &E::setIsFatal)
            .factory([] { return std::make_shared<E>(); })
            .build();
    return table;
}

}  // namespace trovix
