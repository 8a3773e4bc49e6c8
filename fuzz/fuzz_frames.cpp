// Builds channel frames from arbitrary commands and runs the frame checks on
// arbitrary bytes: C04, C05 and C11 (with blocks, encryption and audio
// fields), the AABB stuffing, the C08 packets and the special check byte.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_CommandFormatBuilder.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_FrameChecks.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace trovix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::Bytes bytes(data, data + size);
    CH3_FrameChecks::CalculateCrc8(bytes);
    CH3_FrameChecks::validateSpCrc(bytes);
    CH3_FrameChecks::addByteStuffing(bytes);
    // The signed cast lets the input ask for zero and negative packet sizes too: 0x14 gives 20,
    // 0xF0 gives -16. Empty input has no byte to read, so it uses 80.
    const int packetSize = size > 0 ? static_cast<int>(static_cast<std::int8_t>(data[0])) : 80;
    CH3_FrameChecks::repackageForC08_BLE_Array(bytes, packetSize);
    CH3_FrameChecks::repackageForC08_BLE_Array(bytes);
    // Bytes 0 to 5 are read as parameters below, so shorter input stops here; exactly six bytes
    // leave an empty payload.
    if (size < 6) return 0;

    // The first bytes steer the command; the rest is its data.
    const std::uint8_t cmd = data[0];
    const std::uint8_t flags = data[1];
    const int project = data[2] % 16;
    const platform::Bytes payload(data + 6, data + size);

    // The builder outlives a run, so the project code and its defaults are set again before any
    // frame is built.
    static CH3_CommandFormatBuilder builder;
    builder.setDRProjectCode(project);
    builder.setDefaultSettingByDRProjectCode();
    platform::Dictionary options;
    if (flags & 0x01) options.set("isEnabledChannelEncryption", true);
    if (flags & 0x02) options.set("isPayloadWithTlvData", 1);
    builder.getWholeCommandData(cmd, flags & 0x04, payload, flags & 0x08, flags & 0x10, data[3], &options);
    builder.getWholeCommandData_C04(cmd, false, payload);
    builder.getWholeCommandData_C05(cmd, flags & 0x04, payload, data[3] % 40, data[4] % 3, data[3], nullptr);

    // Flag 0x20 takes two ID bytes and wins over 0x40, which takes one; with neither the ID is
    // empty. The block nibbles are independent, so 0x13 gives current block 3 with maximum 1.
    platform::Dictionary command{
        {"apiCommandID", platform::hexFromBytes(data + 3, flags & 0x20 ? 2 : (flags & 0x40 ? 1 : 0))},
        {"apiCommandData", payload},
        {"isResend", (flags & 0x04) != 0},
        {"isAudioCommand", (flags & 0x08) != 0},
        {"isEnabledChannelEncryption", (flags & 0x01) != 0},
        {"intChannelStatus", static_cast<int>(data[4])},
        {"maxBlockIndex", static_cast<int>(data[5] >> 4)},
        {"currentBlockIndex", static_cast<int>(data[5] & 0x0F)},
    };
    // The remainder keeps the token within 0 to 16 bytes and inside the input: size 26 gives 20 %
    // 17 = 3 bytes, which are also the payload's first three.
    if (flags & 0x80) command.set("sessionToken", platform::hexFromBytes(data + 6, (size - 6) % 17));
    builder.getChannelData_C11(command);
    const platform::Bytes frame = builder.getWholeCommandData_C11(command);
    CH3_FrameChecks::repackageForC08_BLE_Array(frame, packetSize);
    CH3_FrameChecks::addByteStuffing(frame);
    return 0;
}
