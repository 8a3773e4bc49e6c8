// Feeds arbitrary bytes to the property-list reader, as a damaged bundle or
// user-defaults file would hold them. A refusal must say why; a value that
// reads must write again, and its document must read back to the same value.
#include "Platform/Resources/PropertyList.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Equal, with NaN equal to NaN (a document may hold "nan").
bool same(const platform::Value& a, const platform::Value& b) {
    if (a.type() != b.type()) return false;
    if (auto x = a.ifDouble()) return (std::isnan(*x) && std::isnan(*b.ifDouble())) || *x == *b.ifDouble();
    if (auto x = a.ifArray()) {
        const auto& y = *b.ifArray();
        if (x->size() != y.size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!same((*x)[i], y[i])) return false;
        return true;
    }
    if (auto x = a.ifDictionary()) {
        const auto& y = *b.ifDictionary();
        if (x->size() != y.size()) return false;
        for (const auto& [key, value] : *x) {
            const platform::Value* other = y.get(key);
            if (!other || !same(value, *other)) return false;
        }
        return true;
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto value = platform::PropertyList::parse(text, &error);
    if (!value) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    // Whatever reads must write: user defaults write back every value they read.
    const std::string document = platform::PropertyList::serialize(*value);
    auto back = platform::PropertyList::parse(document, &error);
    if (!back || !same(*value, *back)) __builtin_trap();
    return 0;
}
