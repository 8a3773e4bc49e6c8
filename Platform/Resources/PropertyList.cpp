/*
 * Turns XML property lists into Value trees and back, on top of pugixml. Reading runs from
 * readFile through parse, which checks the encoding, the root and its single child, to readValue,
 * which recurses and passes leaf text to the number, date and base64 readers. Those helpers throw
 * ParseFailure on bad input, and parse turns it into an empty result with an error text. Writing
 * runs from writeFile through serialize to writeValue, and a PropertyListError thrown on that path
 * goes out to the caller. Calls share no state.
 */
#include "Platform/Resources/PropertyList.h"

#include "Platform/Records/Utf8.h"

#include <pugixml.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace platform {

namespace {

// Bounds the recursion of readValue, so a deeply nested document ends in an error and not in an
// exhausted stack. The value directly under <plist> has depth 1, so 256 nested values pass and the
// 257th fails. The error text spells the number out and has to change with it.
constexpr int kMaxDepth = 256;

struct ParseFailure {
    std::string message;
};

// The result is a view into the caller's characters, so the string behind it must outlive it. A
// temporary from textOf lasts until the end of the full expression, which is enough for a nested
// call.
std::string_view trimmed(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Joins the pieces because a comment or a CDATA section splits one text into several nodes:
// "ab<!-- x -->cd" comes out as "abcd". Any child element is refused, which keeps markup from
// silently dropping out of a value.
std::string textOf(const pugi::xml_node& node) {
    std::string text;
    for (auto child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
        else if (child.type() == pugi::node_element)
            throw ParseFailure{std::string("unexpected <") + child.name() + "> inside <" + node.name() + ">"};
    }
    // A character reference can still name a surrogate, which UTF-8 cannot hold.
    if (!isValidUtf8(text)) throw ParseFailure{std::string("<") + node.name() + "> holds text that is not valid UTF-8"};
    return text;
}

// ------------------------------------------------------------------ base64

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and cuts them into four 6-bit symbols, with "=" where a byte is
// missing. The single byte 0x4D gives v = 0x4D0000, so symbols 19 and 16, and the output "TQ==".
std::string base64Encode(const Bytes& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        unsigned v = static_cast<unsigned>(data[i]) << 16;
        if (i + 1 < data.size()) v |= static_cast<unsigned>(data[i + 1]) << 8;
        if (i + 2 < data.size()) v |= data[i + 2];
        out.push_back(kBase64[(v >> 18) & 63]);
        out.push_back(kBase64[(v >> 12) & 63]);
        out.push_back(i + 1 < data.size() ? kBase64[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < data.size() ? kBase64[v & 63] : '=');
    }
    return out;
}

// Shifts 6 bits per symbol into acc and takes a byte out whenever 8 are waiting; bits counts those
// not yet used. For "TQ==", 19 and 16 make acc = 1232 with 12 bits, so 1232 >> 4 = 77 (0x4D) goes
// out and the 4 spare bits are ignored. Older bits that overflow acc have already been written.
Bytes base64Decode(std::string_view text) {
    Bytes out;
    unsigned acc = 0;
    int bits = 0;
    std::size_t symbols = 0;
    std::size_t padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) throw ParseFailure{"<data> has characters after its padding"};
        const char* p = std::strchr(kBase64, c);
        // strchr also matches the terminating NUL of the alphabet, so a NUL in the input needs its
        // own test.
        if (c == '\0' || p == nullptr) throw ParseFailure{"<data> is not base64"};
        acc = (acc << 6) | static_cast<unsigned>(p - kBase64);
        bits += 6;
        ++symbols;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    // One symbol past a full group holds only 6 bits and cannot make a byte. Padding may be left
    // out entirely, but when present it must complete the group: "TQ" and "TQ==" pass, "TQ="
    // fails. Empty text passes and gives no bytes.
    if (symbols % 4 == 1 || padding > 2 || (padding > 0 && (symbols + padding) % 4 != 0))
        throw ParseFailure{"<data> has a broken base64 length"};
    return out;
}

// ------------------------------------------------------------------ dates

bool readFixedDigits(std::string_view s, std::size_t at, std::size_t count, int& out) {
    if (at + count > s.size()) return false;
    int v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    // Written only on success; a failed read leaves the caller's variable as it was.
    out = v;
    return true;
}

Date parseDate(std::string_view s) {
    using namespace std::chrono;
    // Left unset here: the chain below stops at its first mismatch, so these may be read only
    // after the check of ok has thrown or passed.
    int y, mo, d, h, mi, se;
    bool ok = readFixedDigits(s, 0, 4, y) && s.size() > 4 && s[4] == '-' && readFixedDigits(s, 5, 2, mo) &&
              s.size() > 7 && s[7] == '-' && readFixedDigits(s, 8, 2, d) && s.size() > 10 && s[10] == 'T' &&
              readFixedDigits(s, 11, 2, h) && s.size() > 13 && s[13] == ':' && readFixedDigits(s, 14, 2, mi) &&
              s.size() > 16 && s[16] == ':' && readFixedDigits(s, 17, 2, se);
    if (!ok) throw ParseFailure{"<date> is not yyyy-MM-ddTHH:mm:ssZ"};
    std::size_t i = 19;
    double fraction = 0;
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        if (j == i + 1) throw ParseFailure{"<date> has an empty fraction"};
        // ".517" becomes "0.517". The characters are known to be digits, so the result of
        // from_chars is not tested; a fraction too small for a double leaves the 0 set above.
        std::string digits = "0";
        digits.append(s.substr(i, j - i));
        std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
        // Dates keep microseconds, as they are written: finer digits would
        // change the value each time a read document is written back.
        fraction = std::round(fraction * 1e6) / 1e6;
        i = j;
    }
    // The length is compared first, so s[i] is not read when the text stops right after the
    // seconds. It also refuses anything that follows the Z.
    if (i + 1 != s.size() || s[i] != 'Z') throw ParseFailure{"<date> must end in Z"};
    year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // ok() knows the length of each month, so 2023-02-29 is refused here. A leap second written as
    // 60 is refused too.
    if (!ymd.ok() || h > 23 || mi > 59 || se > 59) throw ParseFailure{"<date> is out of range"};
    auto secs = sys_days(ymd).time_since_epoch() + hours(h) + minutes(mi) + seconds(se);
    // The fraction counts forward even before 1970: 1969-12-31T23:59:59.5Z is -1 + 0.5 = -0.5.
    return Date(static_cast<double>(duration_cast<seconds>(secs).count()) + fraction);
}

std::string formatDate(const Date& date) {
    using namespace std::chrono;
    double t = date.timeIntervalSince1970();
    if (!std::isfinite(t)) throw PropertyListError("a date that is not finite cannot be written");
    // Rounds down, not toward zero, to keep the fraction positive: -0.5 splits into -1 and 500000
    // microseconds, which reverses the sum in parseDate.
    double whole = std::floor(t);
    long long micros = std::llround((t - whole) * 1e6);
    // Rounding can fill a whole second: a fraction of 0.9999997 becomes 1000000 microseconds,
    // which six digits cannot show, so it carries over.
    if (micros >= 1000000) {
        whole += 1;
        micros -= 1000000;
    }
    // Tested after the carry, which can itself push a date past the end. Beyond these limits the
    // year would no longer be the four plain digits that parseDate reads.
    if (whole < -62167219200.0 || whole > 253402300799.0)
        throw PropertyListError("a date outside the years 0000-9999 cannot be written");
    sys_seconds tp{seconds(static_cast<long long>(whole))};
    auto dayPoint = floor<days>(tp);
    year_month_day ymd{dayPoint};
    hh_mm_ss hms{tp - dayPoint};
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                          static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                          static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                          static_cast<int>(hms.seconds().count()));
    std::string out(buf, static_cast<std::size_t>(n));
    if (micros > 0) {
        // 517000 microseconds give ".517000", then ".517". The trimming stops before the point
        // because micros is above 0 and so has a nonzero digit.
        std::snprintf(buf, sizeof buf, ".%06lld", micros);
        std::string frac(buf);
        while (frac.back() == '0') frac.pop_back();
        out += frac;
    }
    out += 'Z';
    return out;
}

// ------------------------------------------------------------------ numbers

Value parseInteger(std::string_view s) {
    s = trimmed(s);
    // from_chars does not accept a leading plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) throw ParseFailure{"<integer> is empty"};
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && p == s.data() + s.size()) return Value(static_cast<long long>(v));
    // Only a positive number too big for the signed type gets a second try: 9223372036854775808
    // becomes Unsigned, while 18446744073709551616 fails both reads.
    if (ec == std::errc::result_out_of_range && s.front() != '-') {
        std::uint64_t u = 0;
        auto [q, ec2] = std::from_chars(s.data(), s.data() + s.size(), u);
        if (ec2 == std::errc() && q == s.data() + s.size()) return Value(static_cast<unsigned long long>(u));
    }
    throw ParseFailure{"<integer> is not a 64-bit integer: " + std::string(s)};
}

Value parseReal(std::string_view s) {
    s = trimmed(s);
    std::string lowered;
    // Lowercased for the comparisons with the special words only, so "NaN" and "INF" match; the
    // number itself is read from s.
    for (char c : s) lowered.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (lowered == "nan") return Value(std::numeric_limits<double>::quiet_NaN());
    if (lowered == "inf" || lowered == "+inf" || lowered == "infinity" || lowered == "+infinity")
        return Value(std::numeric_limits<double>::infinity());
    if (lowered == "-inf" || lowered == "-infinity") return Value(-std::numeric_limits<double>::infinity());
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double d = 0;
    // from_chars ignores the locale, so the decimal separator is a point everywhere. Leftover
    // characters ("1.5x") and numbers out of range ("1e999") fail.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size())
        throw ParseFailure{"<real> is not a number: " + std::string(s)};
    return Value(d);
}

std::string formatReal(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "+infinity" : "-infinity";
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so 0.1 stays "0.1". That fits well within 64 characters, hence ec goes unused.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
    (void)ec;
    return std::string(buf, p);
}

// ------------------------------------------------------------------ tree

bool isElement(const pugi::xml_node& n) { return n.type() == pugi::node_element; }

// Blanks used for indentation pass; other text in a container is an error, since it would
// otherwise be lost.
void refuseStrayText(const pugi::xml_node& node) {
    for (auto child : node.children()) {
        if ((child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) &&
            !trimmed(child.value()).empty())
            throw ParseFailure{std::string("text directly inside <") + node.name() + ">"};
    }
}

// Builds the value of one element, calling itself one level deeper for the members of a container.
// A failure at any depth unwinds the whole read.
Value readValue(const pugi::xml_node& node, int depth) {
    if (depth > kMaxDepth) throw ParseFailure{"nesting deeper than 256"};
    std::string_view name = node.name();
    if (name == "dict") {
        refuseStrayText(node);
        Dictionary dict;
        pugi::xml_node child = node.first_child();
        auto nextElement = [](pugi::xml_node n) {
            while (n && !isElement(n)) n = n.next_sibling();
            return n;
        };
        // Each round takes a key and its value. Setting child to the value at the end makes the
        // loop step move on to the next key; without it the value would be examined as a key.
        for (child = nextElement(child); child; child = nextElement(child.next_sibling())) {
            if (std::string_view(child.name()) != "key")
                throw ParseFailure{std::string("<") + child.name() + "> where a <key> belongs in <dict>"};
            std::string key = textOf(child);
            pugi::xml_node value = nextElement(child.next_sibling());
            if (!value) throw ParseFailure{"<key>" + key + "</key> has no value"};
            // Catches <key>a</key><key>b</key> here to name the key lacking a value, where
            // readValue would only report an unknown element.
            if (std::string_view(value.name()) == "key") throw ParseFailure{"<key>" + key + "</key> has no value"};
            dict.set(key, readValue(value, depth + 1));
            child = value;
        }
        return Value(std::move(dict));
    }
    if (name == "array") {
        refuseStrayText(node);
        Array array;
        for (auto child : node.children())
            if (isElement(child)) array.push_back(readValue(child, depth + 1));
        return Value(std::move(array));
    }
    if (name == "string") return Value(textOf(node));
    if (name == "integer") return parseInteger(textOf(node));
    if (name == "real") return parseReal(textOf(node));
    if (name == "true" || name == "false") {
        if (!trimmed(textOf(node)).empty()) throw ParseFailure{std::string("<") + node.name() + "> holds text"};
        return Value(name == "true");
    }
    if (name == "date") return Value(parseDate(trimmed(textOf(node))));
    if (name == "data") return Value(base64Decode(textOf(node)));
    throw ParseFailure{"unknown element <" + std::string(name) + ">"};
}

// Appends the value as a child of parent. The node is a handle, so passing it by value still
// changes the document. A throw leaves that document half built, which is harmless because
// serialize owns it and drops it.
void writeValue(pugi::xml_node parent, const Value& value) {
    switch (value.type()) {
        case ValueType::Null: throw PropertyListError("a null value cannot be written to a property list");
        case ValueType::Object: throw PropertyListError("an object reference cannot be written to a property list");
        case ValueType::Bool: parent.append_child(*value.ifBool() ? "true" : "false"); return;
        case ValueType::Signed:
            parent.append_child("integer").text().set(std::to_string(*value.ifSigned()).c_str());
            return;
        case ValueType::Unsigned:
            parent.append_child("integer").text().set(std::to_string(*value.ifUnsigned()).c_str());
            return;
        case ValueType::Double:
            parent.append_child("real").text().set(formatReal(*value.ifDouble()).c_str());
            return;
        case ValueType::Text: {
            auto node = parent.append_child("string");
            const std::string& text = *value.ifText();
            // Empty text adds no text node; the bare element reads back as an empty string.
            if (!text.empty()) node.append_child(pugi::node_pcdata).set_value(text.c_str(), text.size());
            return;
        }
        case ValueType::Bytes: {
            auto node = parent.append_child("data");
            std::string text = base64Encode(*value.ifBytes());
            if (!text.empty()) node.append_child(pugi::node_pcdata).set_value(text.c_str());
            return;
        }
        case ValueType::Date:
            parent.append_child("date").text().set(formatDate(*value.ifDate()).c_str());
            return;
        case ValueType::Array: {
            auto node = parent.append_child("array");
            for (const auto& v : *value.ifArray()) writeValue(node, v);
            return;
        }
        case ValueType::Dictionary: {
            auto node = parent.append_child("dict");
            for (const auto& [key, v] : *value.ifDictionary()) {
                auto k = node.append_child("key");
                if (!key.empty()) k.append_child(pugi::node_pcdata).set_value(key.c_str(), key.size());
                writeValue(node, v);
            }
            return;
        }
    }
}

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

}  // namespace

std::optional<Value> PropertyList::parse(std::string_view xml, std::string* error) {
    pugi::xml_document doc;
    // By default pugixml drops text made only of blanks. The extra flag keeps it where it is an
    // element's sole child, so a <string> of two spaces survives while indentation between
    // elements is still dropped.
    auto result = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                                  pugi::encoding_auto);
    if (!result) {
        setError(error, std::string("not well-formed XML: ") + result.description() + " at offset " +
                            std::to_string(result.offset));
        return std::nullopt;
    }
    // A document in UTF-8 is taken as it stands, so its bytes must be UTF-8
    // (documents in other encodings were converted by the parser).
    if (result.encoding == pugi::encoding_utf8 && !isValidUtf8(xml)) {
        setError(error, "not well-formed XML: the document is not valid UTF-8");
        return std::nullopt;
    }
    pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != "plist") {
        setError(error, "not an XML property list: the root element is not <plist>");
        return std::nullopt;
    }
    pugi::xml_node only;
    int count = 0;
    for (auto child : root.children())
        if (isElement(child)) {
            // Holds the last element seen, so it is meaningful only once count has proved to be 1.
            only = child;
            ++count;
        }
    if (count != 1) {
        setError(error, "<plist> must hold exactly one value");
        return std::nullopt;
    }
    try {
        refuseStrayText(root);
        return readValue(only, 1);
    } catch (const ParseFailure& f) {
        setError(error, f.message);
        return std::nullopt;
    }
}

std::optional<Value> PropertyList::readFile(const std::string& path, std::string* error) {
    // Binary mode hands the bytes over unchanged, which the encoding detection in parse relies on.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setError(error, "cannot open " + path);
        return std::nullopt;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        setError(error, "cannot read " + path);
        return std::nullopt;
    }
    return parse(buffer.str(), error);
}

std::string PropertyList::serialize(const Value& root) {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    doc.append_child(pugi::node_doctype)
        .set_value("plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"");
    auto plist = doc.append_child("plist");
    plist.append_attribute("version") = "1.0";
    writeValue(plist, root);
    std::ostringstream out;
    // Must stay in step with the encoding named in the declaration above.
    doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

bool PropertyList::writeFile(const std::string& path, const Value& root, std::string* error) {
    // Done before any file is created, so a value that cannot be written leaves nothing on disk.
    std::string text = serialize(root);
    // mkstemp fills in the X characters in place. The file shares the target's directory because
    // rename cannot cross file systems.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        setError(error, "cannot create a file next to " + path + ": " + std::strerror(errno));
        return false;
    }
    // Set on the descriptor before any text goes in, and independent of the umask.
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the text, so the loop goes on from written. Zero counts as
        // failure, or the loop could spin forever.
        if (n <= 0) ok = false;
        else written += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so the target name is not handed to data that has yet to reach
    // the disk.
    ok = ok && ::fsync(fd) == 0;
    int savedErrno = errno;
    // close stands on the left so that it runs even after a failure. errno is saved beforehand
    // because close and unlink may overwrite it.
    ok = (::close(fd) == 0) && ok;
    // Replaces an existing file in one step; if it fails, the old document stays and only the
    // temporary file is removed.
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        savedErrno = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        setError(error, "cannot write " + path + ": " + std::strerror(savedErrno));
    }
    return ok;
}

}  // namespace platform
