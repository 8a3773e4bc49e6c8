// The store classes of this library, registered with the SDK's store the
// way an edition, the reader bridge or the reader layer registers its own:
// once, from the library's own entry point, before the first persist or
// after the store opened. Any thread.
#pragma once

namespace storeedition {

class StoreEditionClasses {
public:
    static constexpr const char* kLibrary = "TrovixStoreEdition";

    // Registers the transaction, response and reader classes (once per
    // process; later calls do nothing). True when every class is registered.
    static bool registerStoreClasses();
};

}  // namespace storeedition
