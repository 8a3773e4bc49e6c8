/*
 * Takes view snapshots at the main screen's scale and keeps a text identifier among a view's
 * attached values, where reading and writing share one key.
 */
#include "Trovix/Core/Components/TVXViewExtension.h"

#include "Platform/Graphics/Screen.h"

namespace trovix {

namespace {
// Key of the identifier among the values attached to a view.
const char* const kIdentifierKey = "TVXViewExtension.identifier";
}  // namespace

std::shared_ptr<platform::Image> TVXViewExtension::snapshot(platform::View& view) {
    return view.snapshotImage(platform::Screen::mainScreenScale(), false);
}

std::optional<std::string> TVXViewExtension::identifier(const platform::View& view) {
    const platform::Value* v = view.associatedValue(kIdentifierKey);
    // No attached value and a value that is not text both read as no identifier.
    if (!v || !v->ifText()) return std::nullopt;
    return *v->ifText();
}

void TVXViewExtension::setIdentifier(platform::View& view, std::optional<std::string> identifier) {
    view.setAssociatedValue(kIdentifierKey, identifier ? platform::Value(std::move(*identifier)) : platform::Value());
}

}  // namespace trovix
