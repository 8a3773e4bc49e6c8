/*
 * Checks the command table both as plain data and through the controller's lookup from ID to name.
 * The lookup takes the pending host command from the shared temporary data, so the test of shared
 * IDs writes apiCommandName before each call. The last test builds its own first-row map from the
 * same rows and leaves out the two IDs whose name depends on that pending command.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

#include <map>
#include <set>

using namespace emvtest;
using namespace trovix;

// The table as data: 216 rows, 214 names, 199 IDs; every ID follows the name except the three fixed rows.
TEST(FormatProtocol, CmdSetDict_Rows_CountsAndIdRule) {
    const auto& rows = EmvDevice3_FormatProtocol::rows();
    EXPECT_EQ(rows.size(), 216u);
    std::set<std::string> names, ids;
    // These names cannot go through the suffix rule below. The first has no "_0x" at all, so rfind
    // would give npos and the sum would wrap round to 2; the other two would yield "XXXX".
    const std::map<std::string, std::string> fixed{{"HostCmd_IsDeviceHere_Freq_9000and5000", "FF"},
                                                   {"HostCmd_CheckServerConnectivity_0xXXXX", "0000"},
                                                   {"HostCmd_testCommandFormat_0xXXXX", "F0F0"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The sets drop repeats: 216 rows with 214 names mean two rows reuse a name, and 199 IDs
        // mean 17 rows reuse an ID.
        names.insert(row.name);
        ids.insert(row.commandID);
        const std::string name = row.name;
        if (auto it = fixed.find(name); it != fixed.end())
            EXPECT_EQ(row.commandID, it->second);
        else
            EXPECT_EQ(row.commandID, name.substr(name.rfind("_0x") + 3));
    }
    EXPECT_EQ(names.size(), 214u);
    EXPECT_EQ(ids.size(), 199u);
    const Dictionary table = EmvDevice3_FormatProtocol::sharedInstance().GetCmdSetDict();
    // The dictionary is keyed by name, so its size is the number of distinct names, not of rows.
    EXPECT_EQ(table.size(), 214u);
    EXPECT_EQ(table.textOr("HostCmd_Init_0x50"), "50");
    EXPECT_EQ(table.textOr("HostCmd_GetDeviceInfo_0x8000"), "8000");
    EXPECT_EQ(EmvDevice3_FormatProtocol::extractCommandIDFromCommandIDName("DeviceCmd_RequestSetAmount_0x0240"), "0240");
}

// "0271" and "0273" are named by the pending host command; other IDs by the first row that has them.
TEST(FormatProtocol, GetCommandNameByCommandID_SharedIds_ByPendingCommand) {
    auto main = EmvDevice3_MainController::sharedController();
    // The 8010 row shows that an unrelated pending command does not disturb an ordinary ID, while
    // 0271 under that same command has no name.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"HostCmd_ReadTerminalSetting_0x8270", "0271", "DeviceResult_ReadTerminalSetting_Generic_0x0271"},
        {"HostCmd_ReadGprsSetting_0x8270", "0271", "DeviceResult_ReadGprsSetting_0x0271"},
        {"HostCmd_ReadWiFiSetting_0x8270", "0271", "DeviceResult_ReadWiFiSetting_0x0271"},
        {"HostCmd_ReadAID_0x8270", "0271", "DeviceResult_ReadAID_0x0271"},
        {"HostCmd_UpdateTerminalSettings_MultipleTags_0x8272", "0273", "DeviceResult_UpdateTerminalSetting_Generic_0x0273"},
        {"HostCmd_UpdateGprsSetting_0x8272", "0273", "DeviceResult_UpdateGprsSetting_0x0273"},
        {"HostCmd_UpdateWiFiSetting_0x8272", "0273", "DeviceResult_UpdateWiFiSetting_0x0273"},
        {"HostCmd_UpdateAID_0x8272", "0273", "DeviceResult_UpdateAID_0x0273"},
        {"HostCmd_GetDeviceInfo_0x8000", "0001", "DeviceResult_GetDeviceInfo_0x0001"},
        {"HostCmd_GetDeviceInfo_0x8000", "8010", "HostCmd_GenericCancel_0x8010"},
        {"HostCmd_GetDeviceInfo_0x8000", "0271", ""},
        {"HostCmd_GetDeviceInfo_0x8000", "9999", ""},
    };
    for (const auto& [pending, id, name] : cases) {
        SCOPED_TRACE(pending + " " + id);
        // A structured binding cannot be captured by its own name before C++20, so the lambda
        // captures an alias to it.
        tempData().updateOutCmdDictionary([&pendingName = pending](Dictionary& d) { d.set("apiCommandName", pendingName); });
        EXPECT_EQ(main->getCommandNameByCommandID(id), name);
    }
}

// Every ID of the table (but the two named by the pending command) names the first row that has it.
TEST(FormatProtocol, GetCommandNameByCommandID_EveryId_FirstRowWithIt) {
    auto main = EmvDevice3_MainController::sharedController();
    std::map<std::string, std::string> first;
    // emplace leaves an existing key alone, so the earliest row wins; assignment through the index
    // operator would keep the last.
    for (const auto& row : EmvDevice3_FormatProtocol::rows()) first.emplace(row.commandID, row.name);
    for (const auto& [id, name] : first) {
        if (id == "0271" || id == "0273") continue;
        SCOPED_TRACE(id);
        EXPECT_EQ(main->getCommandNameByCommandID(id), name);
    }
    EXPECT_EQ(main->getCommandNameByCommandID(""), "");
    // The match is exact: a trailing space is not trimmed away.
    EXPECT_EQ(main->getCommandNameByCommandID("0102 "), "");
}
