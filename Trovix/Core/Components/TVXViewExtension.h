// Operations the SDK adds to every view of the graphics layer: an image of
// the view as it looks now, and a text identifier attached to the view.
//
// Static helpers; main thread, like every view.
#pragma once

#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/View.h"

#include <memory>
#include <optional>
#include <string>

namespace trovix {

class TVXViewExtension {
public:
    // The view's layer at the view's size and the main screen's scale, not
    // opaque (redrawn first when the view is marked for redrawing).
    static std::shared_ptr<platform::Image> snapshot(platform::View& view);

    static std::optional<std::string> identifier(const platform::View& view);
    // Nothing removes the identifier.
    static void setIdentifier(platform::View& view, std::optional<std::string> identifier);
};

}  // namespace trovix
