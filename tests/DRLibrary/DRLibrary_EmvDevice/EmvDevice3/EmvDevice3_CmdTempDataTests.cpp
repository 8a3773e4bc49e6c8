/*
 * Pins down what the two clearing calls of the shared command data wipe and what they must leave
 * alone, by filling fields first and reading them back after the call.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

using namespace emvtest;

// Clearing the device information forgets every entry, the command waiting for Init included.
TEST(CmdTempData, ClearCurrDeviceInfoDictionary_EveryKeyGone) {
    auto& d = tempData();
    d.setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID", "0500");
    d.setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_CmdNameAfterInitCmd", "HostCmd_GetKsn_0x8238");
    // This flag has its own setter and getter, yet it must fall back to false together with the
    // dictionary entries.
    d.setIsDeviceRequireLowOutputFreq(true);
    d.clearCurrDeviceInfoDictionary();
    EXPECT_FALSE(d.getCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID"));
    EXPECT_FALSE(d.getCurrDeviceInfoDictionaryWithKey("kEmvDevice3_CmdNameAfterInitCmd"));
    EXPECT_FALSE(d.isDeviceRequireLowOutputFreq());
}

// clearCmdTempData clears its four fields only; clearing an empty preset amount changes nothing.
TEST(CmdTempData, ClearCmdTempData_LeavesCommandCountersAndHistories) {
    auto& d = tempData();
    // The starting values, read before this test sets anything: the callback type starts at -1 and
    // the testing counter at 1, not 0.
    EXPECT_EQ(d.callbackType(), -1);
    EXPECT_EQ(d.oneTimeTestingCounter(), 1);
    EXPECT_TRUE(d.isEnableBluetoothByAudio());
    d.setTotalRemainingSendCount(3);
    d.setNumOfApplicationList(2);
    d.setCurrReceivedCmdName("DeviceResult_GetKsn_0x0239");
    d.setContinuousNackCounter(2);
    d.setReceivedInvalidCommandCounter(1);
    d.addCommandHistory_Sent("HostCmd_GetKsn_0x8238");
    d.updateOutCmdDictionary([](Dictionary& o) { o.set("apiCommandName", "HostCmd_GetKsn_0x8238"); });
    d.clearCmdTempData();
    EXPECT_EQ(d.totalRemainingSendCount(), 0);
    EXPECT_EQ(d.numOfApplicationList(), 0);
    EXPECT_EQ(d.currReceivedCmdName(), "");
    // From here on the values must survive: the error counters, the sent history and the outgoing
    // command outlast the clearing of the per-command fields.
    EXPECT_EQ(d.continuousNackCounter(), 2);
    EXPECT_EQ(d.receivedInvalidCommandCounter(), 1);
    EXPECT_EQ(d.commandHistoryArray_Sent().size(), 1u);
    EXPECT_EQ(d.outCmdDictionary().textOr("apiCommandName"), "HostCmd_GetKsn_0x8238");
    // No preset amount was stored in this test, so this is the empty case.
    d.clearPresetAmountData();
    EXPECT_TRUE(d.amountDataDict().empty());
}
