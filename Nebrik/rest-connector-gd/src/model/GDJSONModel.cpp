/*
 * Gives wire messages their shared machinery for reading, writing and hashing. Reading helpers
 * fetch values by key, writing helpers fill serealizeRoot_, and the appenders grow hashString_,
 * joined by ":". The chain depends on the order of the append calls, and values that are skipped
 * leave no separator behind. Nothing here restarts the chain, so appending the same fields again
 * makes it longer.
 */
#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

#include <cmath>

namespace trovix {

GDJSONModel::~GDJSONModel() = default;

void GDJSONModel::initWithJSONString(const std::string& text) {
    auto parsed = parseJsonText(text);
    if (!parsed || !parsed->ifDictionary()) return;
    deserialize(*parsed);
    // The parsed root is kept as it came; read first, then moved, not copied.
    deserealizeRoot_ = std::move(*parsed->ifDictionary());
}

void GDJSONModel::deserializeArray(const platform::Value&, const void*) {}

void GDJSONModel::deserialize(const platform::Value&) {}

// Starts from an empty root, so an override has to call this before its writeKey calls or the keys
// it wrote are lost.
platform::Dictionary& GDJSONModel::serialize() {
    serealizeRoot_ = platform::Dictionary();
    return serealizeRoot_;
}

std::optional<std::string> GDJSONModel::calcHash() { return hashString_; }

// An unset chain takes the value without a separator: "12", an unset field and "EUR" give
// "12:EUR".
void GDJSONModel::appendValueToHash(const std::string& value) {
    if (!hashString_) {
        hashString_ = value;
    } else {
        hashString_->append(":").append(value);
    }
}

// Text made only of spaces is skipped like empty text, but other text enters untrimmed, with its
// outer spaces.
void GDJSONModel::appendStringToHash(const Field& text) {
    const std::string* t = text ? text->ifText() : nullptr;
    if (!t || t->empty() || checkSpacesInHashString(*t)) return;
    appendValueToHash(*t);
}

namespace {

// The code point at `i` of UTF-8 text (advancing `i`); -1 for a malformed
// sequence (one byte consumed).
long nextCodePoint(const std::string& s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // The lead byte promises more bytes than the text has left. Needs i below the size, which the
    // loop in checkSpacesInHashString ensures.
    if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
        ++i;
        return -1;
    }
    // The mask keeps the lead byte's payload bits. For C2 A0, extra is 1, the mask 0x1F leaves 2,
    // and 2 * 64 + 0x20 gives 0xA0, the no-break space.
    long cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += extra + 1;
    return cp;
}

// Unicode space separators (Zs) and the tab; line breaks are not spaces.
bool isSpaceOrTab(long cp) {
    return cp == 0x09 || cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace

bool GDJSONModel::checkSpacesInHashString(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // A malformed byte comes back as -1, which is no space, so such text counts as content and
        // is hashed.
        if (!isSpaceOrTab(nextCodePoint(text, i))) return false;
    }
    return true;
}

std::optional<std::int64_t> GDJSONModel::scaledNumber(const Field& number, std::uint32_t places) {
    if (!number || number->ifBool()) return std::nullopt;
    // Unscaled integers skip the double, which would lose digits beyond 2^53.
    if (places == 0) {
        if (const auto* s = number->ifSigned()) return *s;
        if (const auto* u = number->ifUnsigned()) {
            if (*u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(*u);
            return std::nullopt;
        }
    }
    const auto d = number->toDouble();
    if (!d) return std::nullopt;
    // With two places 12.5 becomes 1250, and 0.125 becomes 12.5 and then 13.
    const double scaled = std::round(*d * std::pow(10.0, static_cast<double>(places)));
    // Beyond +-2^63 (or not finite) there is no 64-bit integer to write.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(scaled);
}

void GDJSONModel::appendNumberToHash(const Field& number, std::uint32_t places) {
    if (!number) return;
    // Booleans are handled first because scaledNumber rejects them and they would drop out of the
    // chain.
    if (const bool* b = number->ifBool()) {
        appendValueToHash(*b ? "true" : "false");
        return;
    }
    if (auto scaled = scaledNumber(number, places)) appendValueToHash(std::to_string(*scaled));
}

// The nested chain is built on its own and then joined as one piece: "a" followed by a nested
// "b:c" gives "a:b:c".
void GDJSONModel::appendModelToHash(GDJSONModel* nested) {
    if (!nested) return;
    auto chain = nested->calcHash();
    if (chain) appendStringToHash(platform::Value(*chain));
}

// Numbers, booleans and nested lists among the elements add nothing.
void GDJSONModel::appendArrayToHash(const platform::Array* list) {
    if (!list) return;
    for (const platform::Value& element : *list) {
        if (auto model = element.objectAs<GDJSONModel>()) {
            appendModelToHash(model.get());
        } else if (element.ifText()) {
            appendStringToHash(element);
        } else if (const auto* object = element.ifDictionary()) {
            appendDictionaryToHash(*object);
        }
    }
}

// Takes only the text values of this one level, without their keys, in the dictionary's iteration
// order.
void GDJSONModel::appendDictionaryToHash(const platform::Dictionary& object) {
    for (const auto& [key, value] : object) {
        if (value.ifText()) appendStringToHash(value);
    }
}

GDJSONModel::Field GDJSONModel::readKey(const platform::Value& json, const char* key) {
    const platform::Value* value = findKey(json, key);
    if (!value) return std::nullopt;
    return *value;
}

const platform::Value* GDJSONModel::findKey(const platform::Value& json, const char* key) {
    const auto* object = json.ifDictionary();
    return object ? object->get(key) : nullptr;
}

// A set field holding a JSON null is still written, as null; only an unset one leaves its key out.
void GDJSONModel::writeKey(const char* key, const Field& value) {
    if (value) serealizeRoot_.set(key, *value);
}

void GDJSONModel::writeModel(const char* key, GDJSONModel* nested) {
    if (nested) serealizeRoot_.set(key, platform::Value(nested->serialize()));
}

std::optional<std::string> GDJSONModel::textOf(const Field& value) {
    if (value && value->ifText()) return *value->ifText();
    return std::nullopt;
}

}  // namespace trovix
