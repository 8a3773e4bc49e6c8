// derovOTA_FWBlock: one 512-byte block of a parsed firmware hex image.
// `enc_data` holds the block's bytes as the file gives them (zero-filled, then
// the data records), or nothing when no data record started the block; `mac`
// the 8-byte MAC a block-MAC record names for it, or nothing; `addr` the image
// size reached when the block was started (its start address in a file whose
// records are contiguous); `data` is 512 bytes of FF. The update itself reads
// only `enc_data`.
//
// A plain value, copied freely: whoever holds it uses it on one thread.
#pragma once

#include "Platform/Records/Hex.h"
#include "Platform/Records/Object.h"

#include <cstdint>
#include <optional>

namespace trovix {

class derovOTA_FWBlock : public platform::Object {
public:
    derovOTA_FWBlock() = default;

    std::int32_t addr() const { return addr_; }
    void setAddr(std::int32_t v) { addr_ = v; }
    const platform::Bytes& data() const { return data_; }
    void setData(platform::Bytes v) { data_ = std::move(v); }
    const std::optional<platform::Bytes>& mac() const { return mac_; }
    void setMac(std::optional<platform::Bytes> v) { mac_ = std::move(v); }
    const std::optional<platform::Bytes>& enc_data() const { return enc_data_; }
    void setEnc_data(std::optional<platform::Bytes> v) { enc_data_ = std::move(v); }

private:
    std::int32_t addr_ = 0;
    platform::Bytes data_;
    std::optional<platform::Bytes> mac_;
    std::optional<platform::Bytes> enc_data_;
};

}  // namespace trovix
