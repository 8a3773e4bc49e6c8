#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_TagDecodeUtility.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Storage/CodedObject.h"
#include "Platform/Storage/KeyedCoder.h"
#include "Trovix/Core/Categories/NSStringHelper.h"
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"
#include "Trovix/Core/Reader/TVXDEROVDevice.h"
#include "Trovix/Core/Reader/TVXDEROVUtility.h"
#include "Trovix/Core/Reader/TVXOrrin.h"
#include "Trovix/Core/Reader/TVXOrrinOne.h"
#include "Trovix/Core/Reader/TVXOrrinTwo.h"
#include "Trovix/Core/Reader/TVXOrrinZR2.h"
#include "Trovix/Core/Reader/TVXOrrinZR2Plus.h"
#include "Trovix/Core/Reader/TVXPellam.h"
#include "Trovix/Core/Reader/TVXPellamC2X.h"
#include "Trovix/Core/Reader/TVXPellamC2XBT.h"
#include "Trovix/Core/Reader/TVXPellamOne.h"
#include "Trovix/Core/Reader/TVXPellamTwo.h"
#include "Trovix/Core/Reader/TVXPellamTwoBT.h"
#include "Trovix/Core/Reader/TVXTuskin.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"
#include "Trovix/Core/Workflow/TVXTransactionWorkflow.h"
#include "Trovix/DEROV/TVXDEROVTransactionWorkflow.h"

#include <gtest/gtest.h>

#include <functional>

using namespace trovix;
using platform::Dictionary;
using platform::Value;
using I = TVXCardReaderInterface;

namespace {

// A device-information record as the facade decodes it.
Dictionary deviceInfo(const std::string& productID) {
    return Dictionary{{"productID", productID},
                      {"firmwareVersion", "1.00.03.22"},
                      {"batteryLevel", "3.98V"},
                      {"batteryPercentage", "76"},
                      {"isCharging", true},
                      {"isSupportedNfc", false},
                      {"isSupportedTrack1", true},
                      {"isSupportedTrack2", true},
                      {"isSupportedTrack3", false},
                      {"emvKsn", "FFFF9876543210E00001"},
                      {"trackKsn", "FFFF9876543210E00002"},
                      {"pinKsn", "FFFF9876543210E00003"},
                      {"macKsn", "FFFF9876543210E00004"},
                      {"hardwareVersion", "HW2"},
                      {"formatID", "32"},
                      {"bootloaderVersion", "BL1"},
                      {"deviceSettingVersion", "DS4"},
                      {"serialNumber", "3130303030303031"},
                      {"terminalSettingVersion", "TS5"},
                      {"uid", "U1"},
                      {"vendorID", "V1"},
                      {"bID", "B1"},
                      // Keys without a field.
                      {"applicationVersion", "9"},
                      {"csn", "C1"},
                      {"modelName", "M1"},
                      {"nfcKsn", "N1"}};
}

struct ModelRow {
    const char* className;
    std::function<std::shared_ptr<TrovixCardReader>()> make;
    const char* name;
    I cardInterface;
    std::int64_t connectionMethod;
};

template <class R>
std::function<std::shared_ptr<TrovixCardReader>()> maker() {
    return [] { return std::make_shared<R>(); };
}

const std::vector<ModelRow>& modelRows() {
    static const std::vector<ModelRow> rows{
        {"TrovixCardReader", maker<TrovixCardReader>(), "UNKNOWN", I::SwipeOrInsert, 0},
        {"TVXDEROVDevice", maker<TVXDEROVDevice>(), "DEROV Reader", I::SwipeOrInsert, 0},
        {"TVXPellam", maker<TVXPellam>(), "DEROV Reader", I::SwipeOrInsert, 1},
        {"TVXPellamOne", maker<TVXPellamOne>(), "Pellam 1.0", I::SwipeOrInsert, 1},
        {"TVXPellamTwo", maker<TVXPellamTwo>(), "Pellam 2.0", I::SwipeOrInsert, 1},
        {"TVXPellamTwoBT", maker<TVXPellamTwoBT>(), "Pellam 2.0 BT", I::SwipeOrInsert, 2},
        {"TVXPellamC2X", maker<TVXPellamC2X>(), "Pellam C2X", I::SwipeOrInsertOrTap, 1},
        {"TVXPellamC2XBT", maker<TVXPellamC2XBT>(), "Pellam C2X BT", I::SwipeOrInsertOrTap, 2},
        {"TVXOrrin", maker<TVXOrrin>(), "DEROV Reader", I::SwipeOrInsert, 2},
        {"TVXOrrinOne", maker<TVXOrrinOne>(), "Orrin 1.0", I::SwipeOrInsert, 2},
        {"TVXOrrinTwo", maker<TVXOrrinTwo>(), "Orrin 2.0", I::SwipeOrInsert, 2},
        {"TVXOrrinZR2", maker<TVXOrrinZR2>(), "Orrin ZR2", I::SwipeOrInsertOrTap, 2},
        {"TVXOrrinZR2Plus", maker<TVXOrrinZR2Plus>(), "Orrin ZR2 Plus", I::SwipeOrInsertOrTap, 2},
        {"TVXTuskin", maker<TVXTuskin>(), "Tuskin", I::Swipe, 0},
    };
    return rows;
}

}  // namespace

// Every model class answers its display name, default card interface and connection method, inherited where unlisted.
TEST(ReaderModels, Constants_EveryModelClass_AsTabled) {
    for (const ModelRow& row : modelRows()) {
        SCOPED_TRACE(row.className);
        auto reader = row.make();
        EXPECT_EQ(reader->className(), row.className);
        EXPECT_EQ(reader->name(), row.name);
        EXPECT_EQ(reader->cardInterface(), row.cardInterface);
        EXPECT_EQ(reader->selectedCardInterface(), row.cardInterface);
        EXPECT_EQ(reader->connectionMethod(), row.connectionMethod);
        EXPECT_EQ(reader->defaultConnectionMethod(), row.connectionMethod);
        EXPECT_EQ(reader->connectionStatus(), 0);
        EXPECT_FALSE(reader->isConnected());
        EXPECT_TRUE(reader->supportsOTAFirmwareUpdate());
        EXPECT_FALSE(reader->productID());
    }
    // The class tree: the Pellam and Orrin families under the DEROV reader, the Tuskin beside it.
    EXPECT_TRUE(TVXPellamTwoBT::describedClass().isKindOf(TVXPellamOne::describedClass()));
    EXPECT_TRUE(TVXPellamC2XBT::describedClass().isKindOf(TVXPellamC2X::describedClass()));
    EXPECT_FALSE(TVXPellamC2X::describedClass().isKindOf(TVXPellamOne::describedClass()));
    EXPECT_TRUE(TVXOrrinTwo::describedClass().isKindOf(TVXOrrinOne::describedClass()));
    EXPECT_TRUE(TVXOrrinZR2Plus::describedClass().isKindOf(TVXOrrinZR2::describedClass()));
    EXPECT_TRUE(TVXOrrin::describedClass().isKindOf(TVXDEROVDevice::describedClass()));
    EXPECT_TRUE(TVXDEROVDevice::describedClass().isKindOf(TVXPeripheralDevice::describedClass()));
    EXPECT_FALSE(TVXTuskin::describedClass().isKindOf(TVXDEROVDevice::describedClass()));
}

// A Pellam C2X BT built from a device-information record: its model's name, interface 5 and Bluetooth, until the
// controller stores USB.
TEST(ReaderModels, ConnectionMethod_SetAfterBuild_StoredValueWins) {
    auto reader = TVXDEROVDevice::withDeviceInfo<TVXPellamC2XBT>(deviceInfo("CHB20"));
    EXPECT_EQ(reader->name(), "Pellam C2X BT");
    EXPECT_EQ(reader->cardInterface(), I::SwipeOrInsertOrTap);
    EXPECT_EQ(reader->connectionMethod(), TrovixCardReader::kConnectionMethodBluetooth);
    reader->setConnectionMethod(TrovixCardReader::kConnectionMethodUSB);
    EXPECT_EQ(reader->connectionMethod(), 3);

    // An Orrin 1.0 keeps interface 3 until the host selects another.
    TVXOrrinOne orrin;
    EXPECT_EQ(orrin.connectionMethod(), 2);
    EXPECT_EQ(orrin.cardInterface(), I::SwipeOrInsert);
    orrin.setSelectedCardInterface(I::Swipe);
    EXPECT_EQ(orrin.cardInterface(), I::Swipe);
}

// Filling from device information: every field named by a key, flags as booleans, other keys ignored, the record
// kept whole.
TEST(ReaderRecords, WithDeviceInfo_FullRecord_FieldsFilled) {
    const Dictionary info = deviceInfo("ZRC20");
    auto reader = TVXDEROVDevice::withDeviceInfo<TVXOrrinZR2>(info);
    EXPECT_EQ(reader->productID(), "ZRC20");
    EXPECT_EQ(reader->firmwareVersion(), "1.00.03.22");
    EXPECT_EQ(reader->batteryLevel(), "3.98V");
    EXPECT_EQ(reader->batteryPercentage(), "76");
    EXPECT_TRUE(reader->isCharging());
    EXPECT_FALSE(reader->isSupportedNfc());
    EXPECT_TRUE(reader->isSupportedTrack1());
    EXPECT_TRUE(reader->isSupportedTrack2());
    EXPECT_FALSE(reader->isSupportedTrack3());
    EXPECT_FALSE(reader->isUsbConnected());  // no key: stays NO
    EXPECT_EQ(reader->emvKsn(), "FFFF9876543210E00001");
    EXPECT_EQ(reader->trackKsn(), "FFFF9876543210E00002");
    EXPECT_EQ(reader->pinKsn(), "FFFF9876543210E00003");
    EXPECT_EQ(reader->macKsn(), "FFFF9876543210E00004");
    EXPECT_EQ(reader->hardwareVersion(), "HW2");
    EXPECT_EQ(reader->formatID(), "32");
    EXPECT_EQ(reader->bootloaderVersion(), "BL1");
    EXPECT_EQ(reader->deviceSettingVersion(), "DS4");
    EXPECT_EQ(reader->serialNumber(), "3130303030303031");
    EXPECT_EQ(reader->terminalSettingVersion(), "TS5");
    EXPECT_EQ(reader->uid(), "U1");
    EXPECT_EQ(reader->vendorID(), "V1");
    EXPECT_EQ(reader->bID(), "B1");
    EXPECT_EQ(reader->deviceInfo(), info);
    EXPECT_EQ(reader->connectionStatus(), 0);
    EXPECT_EQ(reader->cardInterface(), I::SwipeOrInsertOrTap);
}

// Values of the wrong kind are ignored without harm; the other keys still fill their fields.
TEST(ReaderRecords, WithDeviceInfo_WrongKinds_IgnoredOthersFilled) {
    Dictionary info{{"serialNumber", 42},
                    {"isCharging", "yes"},
                    {"productID", Value(platform::Array{})},
                    {"firmwareVersion", "2.0"},
                    {"isUsbConnected", 1}};
    auto reader = TVXDEROVDevice::withDeviceInfo<TVXOrrinTwo>(info);
    EXPECT_FALSE(reader->serialNumber());
    EXPECT_FALSE(reader->isCharging());
    EXPECT_FALSE(reader->productID());
    EXPECT_EQ(reader->firmwareVersion(), "2.0");
    EXPECT_TRUE(reader->isUsbConnected());
}

// Product codes: table codes kept, hex-encoded codes decoded, other texts stored as their decoding.
TEST(ReaderRecords, ProductID_PlainHexOrNeither_Normalised) {
    struct Row {
        std::string reported;
        std::string stored;
    };
    const std::vector<Row> rows{
        {"CHC10", "CHC10"},
        {NSStringHelper::stringToHex("CHC10"), "CHC10"},  // "4348433130": ten digits
        {"4348433130", "CHC10"},
        {"5a524332", "ZRC2"},
        {"03000001", "03000001"},  // a table code that is hex as well stays as it is
        {"414243", "ABC"},         // decoded even when the result names no model
        {"XYZ", ""},               // neither: the conversion's empty result
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reported);
        auto reader = TVXDEROVDevice::withDeviceInfo<TVXDEROVDevice>(Dictionary{{"productID", row.reported}});
        EXPECT_EQ(reader->productID(), row.stored);
    }
    // Setting the field itself does not normalise.
    TVXDEROVDevice plain;
    plain.setProductID(std::string("414243"));
    EXPECT_EQ(plain.productID(), "414243");
}

// The models table: 14 product codes, each making a record of its class from the device information; "SEM3A" and
// "SEM3B" fill a Tuskin the same way.
TEST(ReaderModels, ModelsTable_EveryCode_RecordOfItsClass) {
    const std::map<std::string, std::string> expected{
        {"CHC10", "TVXPellamOne"},  {"SEM3A", "TVXTuskin"},      {"SEM3B", "TVXTuskin"},
        {"CHC13", "TVXPellamTwo"},  {"CHB10", "TVXPellamTwoBT"}, {"CHC2X", "TVXPellamC2X"},
        {"CHB20", "TVXPellamC2XBT"}, {"ZRC22", "TVXOrrinTwo"},   {"ZRC23", "TVXOrrinTwo"},
        {"ZR777", "TVXOrrinTwo"},   {"ZRC20", "TVXOrrinZR2"},    {"ZRC2", "TVXOrrinZR2"},
        {"ZRP21", "TVXOrrinZR2Plus"}, {"03000001", "TVXOrrinTwo"}};
    const auto& models = TVXDEROVUtility::models();
    ASSERT_EQ(models.size(), expected.size());
    for (const auto& [code, className] : expected) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(models.count(code));
        const auto& model = models.at(code);
        EXPECT_EQ(model.readerClass().name(), className);
        auto reader = model.readerWithDeviceInfo(deviceInfo(code));
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->className(), className);
        EXPECT_EQ(reader->productID(), code);
        EXPECT_EQ(reader->serialNumber(), "3130303030303031");
        EXPECT_TRUE(reader->isCharging());
    }
    auto tuskin = models.at("SEM3B").readerWithDeviceInfo(deviceInfo("SEM3B"));
    EXPECT_EQ(tuskin->cardInterface(), I::Swipe);
    EXPECT_EQ(tuskin->connectionMethod(), 0);
    EXPECT_EQ(tuskin->emvKsn(), "FFFF9876543210E00001");
}

// DEROV reader models answer a new reader workflow holding the transaction; other models the plain one.
TEST(ReaderModels, TransactionWorkflow_AnyModel_NewWorkflowForTransaction) {
    // A workflow makes the reader stack, whose threads come from the scheduler current at their first use: a
    // virtual one, as later tests' schedulers take its queues over.
    auto scheduler = platform::VirtualScheduler::install();
    auto transaction = std::make_shared<TVXEmvTransaction>(TVXTransactionType::SALE);
    for (const ModelRow& row : modelRows()) {
        SCOPED_TRACE(row.className);
        auto reader = row.make();
        auto first = reader->transactionWorkflow(transaction);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->transaction(), transaction);
        EXPECT_EQ(std::dynamic_pointer_cast<trovix::TVXDEROVTransactionWorkflow>(first) != nullptr,
                  std::dynamic_pointer_cast<trovix::TVXDEROVDevice>(reader) != nullptr);
        EXPECT_NE(reader->transactionWorkflow(transaction), first);
    }
}

// Every reader model is coded for the store and comes back with its fields, its selected interface and method.
TEST(ReaderRecords, KeyedCoding_EveryModel_RoundTrips) {
    for (const ModelRow& row : modelRows()) {
        SCOPED_TRACE(row.className);
        auto reader = row.make();
        reader->setValuesForKeysWithDictionary(deviceInfo("ZRC20"));
        if (auto derov = std::dynamic_pointer_cast<TVXDEROVDevice>(reader)) derov->setDeviceInfo(deviceInfo("ZRC20"));
        reader->setSelectedCardInterface(I::Tap);
        reader->setConnectionStatus(TrovixCardReader::kConnectionStatusConnected);
        std::string error;
        auto coded = TVXKeyedCoding::coder().encodeObject(*reader, &error);
        ASSERT_TRUE(coded) << error;
        auto restored = std::dynamic_pointer_cast<TrovixCardReader>(TVXKeyedCoding::coder().decodeObject(*coded, &error));
        ASSERT_TRUE(restored) << error;
        EXPECT_EQ(restored->className(), row.className);
        EXPECT_EQ(restored->name(), row.name);
        EXPECT_EQ(restored->productID(), "ZRC20");
        EXPECT_EQ(restored->emvKsn(), "FFFF9876543210E00001");
        EXPECT_EQ(restored->bID(), "B1");
        EXPECT_TRUE(restored->isCharging());
        EXPECT_EQ(restored->cardInterface(), I::Tap);
        EXPECT_EQ(restored->connectionMethod(), row.connectionMethod);
        EXPECT_TRUE(restored->isConnected());
        if (auto derov = std::dynamic_pointer_cast<TVXDEROVDevice>(restored)) {
            EXPECT_EQ(derov->deviceInfo(), deviceInfo("ZRC20"));
        }
    }
}

// The reader's own device-information tags as the protocol controller decodes them: a product code sent as ASCII
// bytes reaches the record as the plain code, and a binary code stays as its hex text.
TEST(ReaderRecords, WithDeviceInfo_DecodedReaderTags_PlainProductCode) {
    const Dictionary ascii = EmvDevice3_TagDecodeUtility::decodeDeviceInfoTlv(
        Dictionary{{"D3", "5A52433230"}, {"D7", "312E3032"}, {"DA", "01"}, {"DB", "00"}});
    auto zr2 = TVXDEROVDevice::withDeviceInfo<TVXOrrinZR2>(ascii);
    EXPECT_EQ(zr2->productID(), "ZRC20");
    EXPECT_EQ(zr2->firmwareVersion(), "1.02");
    EXPECT_TRUE(zr2->isCharging());
    EXPECT_FALSE(zr2->isUsbConnected());

    const Dictionary binary = EmvDevice3_TagDecodeUtility::decodeDeviceInfoTlv(Dictionary{{"D3", "03000001"}});
    EXPECT_EQ(TVXDEROVDevice::withDeviceInfo<TVXOrrinTwo>(binary)->productID(), "03000001");
}
