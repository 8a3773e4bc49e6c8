/*
 * Lets a card reader record be read and filled by property name, and picks the workflow for its
 * transactions. A value set by key comes first to setValueForKey, which handles a text product
 * code itself and hands everything else to the base class. The property table ties each name to
 * its getter and setter, and derived reader models build on it.
 */
#include "Trovix/Core/Reader/TrovixCardReader.h"

#include "Platform/Records/PropertyTable.h"
#include "Trovix/Core/Categories/NSObjectHelper.h"
#include "Trovix/Core/Categories/NSStringHelper.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/Core/Workflow/TVXTransactionWorkflow.h"

namespace trovix {

// The table lookup comes before decoding, so a code that is already plain is never treated as hex.
// For example, "SEM3A" is kept when the models table has it, while "53454D3341", not itself a
// model code, is decoded pair by pair to "SEM3A". A productID that isn't text skips this branch
// and goes to the base class.
bool TrovixCardReader::setValueForKey(const platform::Value& value, const std::string& key) {
    if (key == "productID") {
        if (const std::string* code = value.ifText()) {
            const auto& models = TVXDEROVUtility::models();
            setProductID(models.count(*code) ? *code : NSStringHelper::hexToString(*code));
            return true;
        }
    }
    return TVXPeripheralDevice::setValueForKey(value, key);
}

std::shared_ptr<TVXTransactionWorkflow> TrovixCardReader::transactionWorkflow(
    std::shared_ptr<TVXTransaction> transaction) {
    return std::make_shared<TVXTransactionWorkflow>(std::move(transaction));
}

const platform::ClassDescription& TrovixCardReader::describedClass() {
    using R = TrovixCardReader;
    // Built once, on the first call, after the parent's table it points to. The connectionMethod
    // and selectedCardInterface getters answer with the class default when nothing is stored, so
    // writing such a read value back turns that default into an explicit choice. The key serial
    // number setters are private, which leaves the table as the way for outside code to fill them.
    static const platform::ClassDescription table =
        platform::PropertyTable<R>("TrovixCardReader", NSObjectHelper::kSDKLibrary,
                                   &TVXPeripheralDevice::describedClass())
            .property("isCharging", &R::isCharging, &R::setIsCharging)
            .property("isSupportedNfc", &R::isSupportedNfc, &R::setIsSupportedNfc)
            .property("isSupportedTrack1", &R::isSupportedTrack1, &R::setIsSupportedTrack1)
            .property("isSupportedTrack2", &R::isSupportedTrack2, &R::setIsSupportedTrack2)
            .property("isSupportedTrack3", &R::isSupportedTrack3, &R::setIsSupportedTrack3)
            .property("isUsbConnected", &R::isUsbConnected, &R::setIsUsbConnected)
            .readOnly("defaultConnectionMethod", &R::defaultConnectionMethod)
            .property("connectionMethod", &R::connectionMethod, &R::setConnectionMethod)
            .property("connectionStatus", &R::connectionStatus, &R::setConnectionStatus)
            .property("emvKsn", &R::emvKsn, &R::setEmvKsn)
            .property("trackKsn", &R::trackKsn, &R::setTrackKsn)
            .property("pinKsn", &R::pinKsn, &R::setPinKsn)
            .property("macKsn", &R::macKsn, &R::setMacKsn)
            .property("hardwareVersion", &R::hardwareVersion, &R::setHardwareVersion)
            .property("formatID", &R::formatID, &R::setFormatID)
            .property("bootloaderVersion", &R::bootloaderVersion, &R::setBootloaderVersion)
            .property("deviceSettingVersion", &R::deviceSettingVersion, &R::setDeviceSettingVersion)
            .property("serialNumber", &R::serialNumber, &R::setSerialNumber)
            .property("terminalSettingVersion", &R::terminalSettingVersion, &R::setTerminalSettingVersion)
            .property("uid", &R::uid, &R::setUid)
            .property("vendorID", &R::vendorID, &R::setVendorID)
            .property("bID", &R::bID, &R::setBID)
            .property("selectedCardInterface", &R::selectedCardInterface, &R::setSelectedCardInterface)
            .readOnly("name", &R::name)
            .readOnly("cardInterface", &R::cardInterface)
            .factory([] { return std::make_shared<R>(); })
            .build();
    return table;
}

}  // namespace trovix
