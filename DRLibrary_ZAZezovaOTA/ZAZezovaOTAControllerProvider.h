// ZAZezovaOTAControllerProvider: where the card reader layer finds the reader
// update controller. The update controller installs a source once, when its
// library is loaded (a `Registration` at namespace scope in its own file);
// the source answers the controller's one instance, made on first use.
// Until a source is installed there is no update controller and
// `sharedController` answers none.
//
// Tests install a stand-in the same way and put the previous source back.
// Any thread; the source itself is called without the provider's lock held.
#pragma once

#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerInterface.h"

#include <functional>
#include <memory>

namespace trovix {

class ZAZezovaOTAControllerProvider {
public:
    using Source = std::function<std::shared_ptr<ZAZezovaOTAControllerInterface>()>;

    // Installs `source` (none: no update controller); answers the one it
    // replaces.
    static Source setSource(Source source);
    // A source that answers this one object.
    static Source sourceOf(std::shared_ptr<ZAZezovaOTAControllerInterface> controller);
    // What the installed source answers; none without a source.
    static std::shared_ptr<ZAZezovaOTAControllerInterface> sharedController();

    // Installs its source when made.
    struct Registration {
        explicit Registration(Source source) { setSource(std::move(source)); }
    };

    ZAZezovaOTAControllerProvider() = delete;
};

}  // namespace trovix
