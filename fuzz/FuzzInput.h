// A fuzz input read front to back as the steps of a scripted exchange: bytes,
// small numbers and length-prefixed byte runs; past the end every read
// gives zeros or nothing, so that any input is a whole script.
#pragma once

#include "Platform/Records/Hex.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return at_ >= size_; }
    std::size_t left() const { return size_ - at_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t word() {
        const std::uint16_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }
    // Up to `n` bytes (fewer at the end).
    platform::Bytes bytes(std::size_t n) {
        if (n > left()) n = left();
        platform::Bytes out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }
    // A run whose length is the next byte.
    platform::Bytes run() { return bytes(byte()); }
    // A run whose length is the next two bytes (big-endian).
    platform::Bytes longRun() { return bytes(word()); }
    std::string text(std::size_t n) {
        const platform::Bytes b = bytes(n);
        return std::string(b.begin(), b.end());
    }
    std::string textRun() { return text(byte()); }
    // Everything not read yet.
    platform::Bytes rest() { return bytes(left()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace fuzzsupport
