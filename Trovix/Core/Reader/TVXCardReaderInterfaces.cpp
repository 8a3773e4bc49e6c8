/*
 * Builds the name table that the friend base TVXNameTableLookups can reach through names(), and
 * which cardInterfaces() exposes as a map.
 */
#include "Trovix/Core/Reader/TVXCardReaderInterfaces.h"

namespace trovix {

const TVXNameTable<TVXCardReaderInterface>& TVXCardReaderInterfaces::names() {
    using I = TVXCardReaderInterface;
    // A function-local static is initialised once, on the first call, even when threads race for
    // it. An enumerator added to the enum needs its own row here.
    static const TVXNameTable<I> table{
        {"TVXCardReaderInterfaceSwipe", I::Swipe},
        {"TVXCardReaderInterfaceInsert", I::Insert},
        {"TVXCardReaderInterfaceTap", I::Tap},
        {"TVXCardReaderInterfaceSwipeOrInsert", I::SwipeOrInsert},
        {"TVXCardReaderInterfaceSwipeOrTap", I::SwipeOrTap},
        {"TVXCardReaderInterfaceSwipeOrInsertOrTap", I::SwipeOrInsertOrTap},
        {"TVXCardReaderInterfaceInsertOrTap", I::InsertOrTap},
        {"TVXCardReaderInterfaceManualPanEntry", I::ManualPanEntry},
        {"TVXCardReaderInterfaceQRCode", I::QRCode},
    };
    return table;
}

const std::map<std::string, std::uint64_t>& TVXCardReaderInterfaces::cardInterfaces() { return names().table(); }

}  // namespace trovix
