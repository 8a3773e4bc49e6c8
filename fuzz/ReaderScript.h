// The step codes of the reader-controller fuzz input (fuzz_reader_controller)
// and a writer for them, shared by the target and by make_seeds.cpp so that
// the seeds are scripts the target reads as meant.
//
// A script is a list of steps, each a code byte (taken modulo kStepCount)
// and its arguments:
//   Raw        run                      bytes the reader sends as they are
//   Frame      status, block, run       a C11 frame around the run (CRC right)
//   Message    id(2), status, flags, blockSize, longRun
//                                       a payload message of the TLV run, in
//                                       blocks of blockSize (0 whole), flags:
//                                       1 enciphered, 2 resend mark, 4 blocks
//                                       in reverse order, 8 last block left out
//   Status     status, block            a channel ACK (0) or NACK naming a block
//   Command    index, run               the host sends command `index` with the
//                                       run as its TLV data
//   Session    flags, 8 bytes           1: a session is held under this token;
//                                       else it is asked for with this vendor
//                                       token (the reader's Init answer then
//                                       carries the handshake)
//   Wait       n                        n x 20 ms of virtual time
//   Pending    index                    command `index` is marked as waiting
//                                       without being sent
#pragma once

#include "Platform/Records/Hex.h"

#include <cstdint>
#include <string>

namespace fuzzsupport {

enum class ReaderStep : std::uint8_t { Raw, Frame, Message, Status, Command, Session, Wait, Pending, Count };
inline constexpr int kReaderStepCount = static_cast<int>(ReaderStep::Count);

// The host commands a script may send or mark as waiting, by index.
inline constexpr const char* kReaderScriptCommands[] = {
    "HostCmd_Init_0x50",           "HostCmd_GetDeviceInfo_0x8000",   "HostCmd_StartEmv_0x8200",
    "HostCmd_GetKsn_0x8238",       "HostCmd_CheckCardMode_0x8100",   "HostCmd_SetAmount_0x8206",
    "HostCmd_StartPinEntry_0x8104", "HostCmd_finalConfirm_0x822A",   "HostCmd_sendOnlineProcessResult_0x8218",
    "HostCmd_GenericCancel_0x8010", "HostCmd_GetEmvCardData_0x822E", "HostCmd_ForceDisconnectBT_0x802A",
    "HostCmd_EncryptPin_0x8236",   "HostCmd_APDU_ExchangeCommand_0x8254", "HostCmd_Echo_0x800E",
    "HostCmd_ReadTerminalSetting_0x8270",
};
inline constexpr int kReaderScriptCommandCount = sizeof(kReaderScriptCommands) / sizeof(kReaderScriptCommands[0]);

class ReaderScript {
public:
    ReaderScript& raw(const platform::Bytes& bytes) { return step(ReaderStep::Raw).run(bytes); }
    ReaderScript& frame(std::uint8_t status, std::uint8_t block, const platform::Bytes& channelData) {
        return step(ReaderStep::Frame).put(status).put(block).run(channelData);
    }
    ReaderScript& message(std::uint16_t id, std::uint8_t status, const platform::Bytes& tlv, std::uint8_t flags = 0,
                          std::uint8_t blockSize = 0) {
        step(ReaderStep::Message).put(id >> 8).put(id & 0xFF).put(status).put(flags).put(blockSize);
        put(tlv.size() >> 8).put(tlv.size() & 0xFF);
        bytes_.insert(bytes_.end(), tlv.begin(), tlv.end());
        return *this;
    }
    ReaderScript& channelStatus(std::uint8_t status, std::uint8_t block = 0) {
        return step(ReaderStep::Status).put(status).put(block);
    }
    ReaderScript& command(std::uint8_t index, const platform::Bytes& tlv = {}) {
        return step(ReaderStep::Command).put(index).run(tlv);
    }
    ReaderScript& session(bool established, const platform::Bytes& token8) {
        step(ReaderStep::Session).put(established ? 1 : 0);
        for (std::size_t i = 0; i < 8; ++i) put(i < token8.size() ? token8[i] : 0);
        return *this;
    }
    ReaderScript& wait(std::uint8_t twentyMs) { return step(ReaderStep::Wait).put(twentyMs); }
    ReaderScript& pending(std::uint8_t index) { return step(ReaderStep::Pending).put(index); }

    const platform::Bytes& bytes() const { return bytes_; }

private:
    ReaderScript& step(ReaderStep s) { return put(static_cast<std::uint8_t>(s)); }
    ReaderScript& put(std::size_t b) {
        bytes_.push_back(static_cast<std::uint8_t>(b));
        return *this;
    }
    ReaderScript& run(const platform::Bytes& b) {
        const std::size_t n = b.size() < 255 ? b.size() : 255;
        put(n);
        bytes_.insert(bytes_.end(), b.begin(), b.begin() + static_cast<long>(n));
        return *this;
    }
    platform::Bytes bytes_;
};

}  // namespace fuzzsupport
