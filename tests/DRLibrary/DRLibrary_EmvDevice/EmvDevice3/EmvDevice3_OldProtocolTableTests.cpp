// The legacy command tables, the history filters and the value helpers of
// both legacy controllers.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/OldProtocolTestSupport.h"

#include <set>

namespace oldtest {
namespace {

using trovix::EmvDevice3_OldProtocl_Common;
using trovix::EmvDevice3_ZIOldProtocl_FormatProtocol;
using trovix::EmvDevice3_ZROldProtocl_FormatProtocol;

const trovix::EmvDevice3_OldProtocl_CommandTable& zrTable() { return EmvDevice3_ZROldProtocl_FormatProtocol::sharedInstance().table(); }
const trovix::EmvDevice3_OldProtocl_CommandTable& ziTable() { return EmvDevice3_ZIOldProtocl_FormatProtocol::sharedInstance().table(); }

platform::Array history(std::initializer_list<int> ids) {
    platform::Array a;
    for (int id : ids) a.push_back(Dictionary{{"cCmdID", id}});
    return a;
}

// Both tables: 101 and 73 distinct names, 63 of them shared with the same ID.
TEST(OldProtocolTable, Tables_Sizes_SharedNamesAgree) {
    const Dictionary zr = EmvDevice3_ZROldProtocl_FormatProtocol::sharedInstance().GetCmdSetDict();
    const Dictionary zi = EmvDevice3_ZIOldProtocl_FormatProtocol::sharedInstance().GetCmdSetDict();
    EXPECT_EQ(zr.size(), 101u);
    EXPECT_EQ(zi.size(), 73u);
    int shared = 0;
    for (const auto& name : zr.keys()) {
        if (!zi.contains(name)) continue;
        ++shared;
        EXPECT_EQ(zr.signedInteger(name).valueOr(-1), zi.signedInteger(name).valueOr(-2)) << name;
    }
    EXPECT_EQ(shared, 63);
}

// Names by ID: the fixed name of each shared ID per family, the empty name for an ID in neither table.
TEST(OldProtocolTable, NameByID_SharedAndUnknownIDs_FixedNames) {
    struct Case {
        std::uint8_t id;
        const char* zodeRer;
        const char* zodIdiza;
    };
    const Case cases[] = {
        {0x08, "kCmdSet_GetDeviceInfo_0x08", "kCmdSet_GetDeviceInfo_0x08"},
        {0x5C, "kCmdSet_EnableInputAmount_0x5C", ""},
        {0x66, "kCmdSet_StartUp_0x66", "kCmdSet_CAPK_findCAPKLocation_0x66"},
        {0x87, "kCmdSet_StartEMVResult_0x87", "kCmdSet_StartEMVResult_0x87"},
        {0x90, "kCmdSet_KeyInjection_0x90", ""},
        {0x91, "kCmdSet_KeyInjection_0x91", ""},
        {0x11, "kCmdSet_OutputTransactionResult_0x11", "kCmdSet_OutputEmvDevice3_GlobalEnum_TransactionResult_0x11"},
        {0x60, "kCmdSet_ForceDisconnectBT_0x60", "kCmdSet_CAPK_getCAPKList_0x60"},
        {0x3D, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(zrTable().getCmdNameByCmdID(c.id), c.zodeRer);
        EXPECT_EQ(ziTable().getCmdNameByCmdID(c.id), c.zodIdiza);
    }
    EXPECT_EQ(zrTable().getCmdIdByCmdName("kCmdSet_ClearDisplayMessage_23"), 0x23);
    EXPECT_EQ(zrTable().getCmdIdByCmdName("kCmdSet_testCommandFormat_0xXX"), 0x08);
    EXPECT_FALSE(ziTable().getCmdIdByCmdName("kCmdSet_ForceDisconnectBT_0x60"));
    EXPECT_FALSE(zrTable().getCmdIdByCmdName(""));
}

// The duplicate filter over the history (id, F1, id, one more) and the EMV start check (0x86/0x87 then F1).
TEST(OldProtocolTable, HistoryFilters_Table_RepeatAndStart) {
    struct Case {
        platform::Array history;
        bool isRepeatOf7B;
        bool isStarted;
    };
    const std::vector<Case> cases = {
        {history({}), false, false},
        {history({0x7B, 0xF1, 0x7B}), false, false},                 // fewer than 4 entries
        {history({0x7B, 0xF1, 0x7B, 0xF1}), true, false},
        {history({0x50, 0x7B, 0xF1, 0x7B, 0xF1}), true, false},
        {history({0x7B, 0xF1, 0x7C, 0xF1}), false, false},
        {history({0x7B, 0xF1, 0xF1, 0x7B}), false, false},            // the repeat must be one before the last
        {history({0x86, 0xF1}), false, true},
        {history({0x87, 0x05, 0xF1}), false, false},                  // not directly followed
        {history({0x05, 0x87, 0xF1, 0x05}), false, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(EmvDevice3_OldProtocl_Common::isRepeatAfterAck(cases[i].history, 0x7B), cases[i].isRepeatOf7B);
        EXPECT_EQ(EmvDevice3_OldProtocl_Common::isStartEmvAcknowledged(cases[i].history), cases[i].isStarted);
    }
}

// Battery voltage to percentage on both tables, at and between entries, below the first and above the last.
TEST(OldProtocolTable, BatteryVoltageToPercentage_Table_BothFamilies) {
    auto zr = ZR::sharedController();
    auto zi = ZI::sharedController();
    struct Case {
        Value volts;
        const char* zodIdiza;
        const char* zodeRer;
    };
    const std::vector<Case> cases = {
        {Value(3.0), "0", "0"},     {Value(3.6), "13", "5"},   {Value("3.75"), "54", "50"}, {Value(4.11), "99", "100"},
        {Value(4.2), "100", "100"}, {Value(3.397), "0", "0"},  {Value(4.044), "95", "95"},  {Value("x"), "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zodIdiza);
        EXPECT_EQ(zi->batteryVoltageToPercentage(c.volts), c.zodIdiza);
        EXPECT_EQ(zr->batteryVoltageToPercentage(c.volts), c.zodeRer);
    }
}

// Amount padding to 12 digits of minor units by the currency's exponent, on both families.
TEST(OldProtocolTable, AppendLeadingZeroForSetAmount_Exponents_TwelveDigits) {
    auto zr = ZR::sharedController();
    auto zi = ZI::sharedController();
    struct Case {
        double amount;
        int currency;
        const char* zodIdiza;
        const char* zodeRer;
    };
    const Case cases[] = {
        {12.5, 840, "000000001250", "000000001250"},    // exponent 2
        {1500, 392, "000000001500", "000000001500"},    // exponent 0
        {1.5, 48, "000000001500", "000000001500"},      // exponent 3
        {1.2345, 990, "000000012345", "000000012345"},  // exponent 4
        {7.0, 1, "000000000700", "000000000700"},       // unknown code: 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.currency);
        EXPECT_EQ(zi->appendLeadingZeroForSetAmount(c.amount, c.currency), c.zodIdiza);
        EXPECT_EQ(zr->appendLeadingZeroForSetAmount(c.amount, c.currency), c.zodeRer);
    }
}

}  // namespace
}  // namespace oldtest
