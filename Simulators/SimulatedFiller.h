// The filler the loopback servers send for an oversized answer: an approving
// JSON object padded with "x", so that a client that read it whole would
// take it as an answer. Made piece by piece, never held whole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace simulators {

struct SimulatedFiller {
    static constexpr std::size_t kPieceBytes = 64 * 1024;

    // Byte `i` of a filler of `size` bytes.
    static char at(std::size_t size, std::size_t i) {
        static constexpr std::string_view kHead = R"({"code":"A","filler":")";
        static constexpr std::string_view kTail = R"("})";
        if (size < kHead.size() + kTail.size()) return ' ';
        if (i < kHead.size()) return kHead[i];
        if (i >= size - kTail.size()) return kTail[i - (size - kTail.size())];
        return 'x';
    }
    // Up to one piece of the filler from `offset`.
    static std::string piece(std::size_t size, std::size_t offset) {
        std::string piece(std::min(kPieceBytes, size - offset), 'x');
        for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = at(size, offset + i);
        return piece;
    }
};

}  // namespace simulators
