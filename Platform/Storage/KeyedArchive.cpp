/*
 * Turns a Value tree into a compact byte archive and back. After the magic and a version byte
 * comes one root node: a tag byte followed by its payload, with containers holding further nodes.
 * Writer and Reader mirror each other and must change together, above all in how they number coded
 * objects, since a repeated object is stored as the number of its first copy. Both stop at the
 * first failure with an error text, and the public functions then return nothing instead of a
 * partial result.
 */
#include "Platform/Storage/KeyedArchive.h"

#include "Platform/Storage/CodedObject.h"
#include "Platform/Records/Utf8.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <vector>

namespace platform {

namespace {

constexpr std::uint8_t kMagic[4] = {'T', 'V', 'X', 'A'};

// These bytes are stored in archives, so changing a value makes existing archives unreadable or
// misread.
enum Tag : std::uint8_t {
    kNull = 'N',
    kFalse = 'F',
    kTrue = 'T',
    kSigned = 'I',
    kUnsigned = 'U',
    kDouble = 'R',
    kText = 'S',
    kBytes = 'B',
    kDate = 'W',
    kArray = 'A',
    kDictionary = 'M',
    kObject = 'O',
    kReference = 'P',
};

class Writer {
public:
    Bytes out;
    std::string error;
    bool wroteReference = false;

    void u8(std::uint8_t v) { out.push_back(v); }
    // Most significant byte first, whatever the machine's own order: 258 is written as 0, 0, 1, 2.
    // Reader::u32 shifts the bytes back in the same order.
    void u32(std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
    }
    void u64(std::uint64_t v) {
        for (int s = 56; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
    }
    // Stores the bit pattern of the double, so negative zero and NaN keep their exact bits.
    void f64(double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        u64(bits);
    }
    // Sizes and counts take four bytes, so anything above 4294967295 is refused here instead of
    // being cut off by the cast.
    bool length(std::size_t n) {
        if (n > std::numeric_limits<std::uint32_t>::max()) {
            error = "item too large for the archive";
            return false;
        }
        u32(static_cast<std::uint32_t>(n));
        return true;
    }
    bool string(const std::string& s) {
        if (!isValidUtf8(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())) {
            error = "text is not UTF-8";
            return false;
        }
        if (!length(s.size())) return false;
        out.insert(out.end(), s.begin(), s.end());
        return true;
    }
    // The caller passes the depth of the entries, already one more than its own; it is not raised
    // again here.
    bool entries(const Dictionary& d, int depth) {
        if (!length(d.size())) return false;
        // The dictionary iterates in ascending key order, which is the order
        // the layout asks for.
        for (const auto& [key, value] : d) {
            if (!string(key) || !node(value, depth)) return false;
        }
        return true;
    }

    // Appends one value, recursing into containers. A failure may leave half a node in out, so the
    // buffer is of no use once this returns false.
    bool node(const Value& v, int depth) {
        if (depth > KeyedArchive::kMaxDepth) {
            error = "archive nests too deep";
            return false;
        }
        switch (v.type()) {
            case ValueType::Null: u8(kNull); return true;
            case ValueType::Bool: u8(*v.ifBool() ? kTrue : kFalse); return true;
            // The cast keeps the two's complement bits: -1 becomes eight bytes of 255, and the
            // reader casts them back.
            case ValueType::Signed: u8(kSigned); u64(static_cast<std::uint64_t>(*v.ifSigned())); return true;
            case ValueType::Unsigned: u8(kUnsigned); u64(*v.ifUnsigned()); return true;
            case ValueType::Double: u8(kDouble); f64(*v.ifDouble()); return true;
            case ValueType::Text: u8(kText); return string(*v.ifText());
            case ValueType::Bytes: {
                const Bytes& b = *v.ifBytes();
                u8(kBytes);
                if (!length(b.size())) return false;
                out.insert(out.end(), b.begin(), b.end());
                return true;
            }
            case ValueType::Date: u8(kDate); f64(v.ifDate()->timeIntervalSince1970()); return true;
            case ValueType::Array: {
                const Array& a = *v.ifArray();
                u8(kArray);
                if (!length(a.size())) return false;
                for (const Value& item : a) {
                    if (!node(item, depth + 1)) return false;
                }
                return true;
            }
            case ValueType::Dictionary: u8(kDictionary); return entries(*v.ifDictionary(), depth + 1);
            case ValueType::Object: {
                auto coded = v.objectAs<CodedObject>();
                if (!coded) {
                    error = "only coded objects can be archived";
                    return false;
                }
                const CodedObject* key = coded.get();
                // Objects are matched by address, not content: two equal but separate objects are
                // both written in full. Addresses stay unique because the tree being written keeps
                // its objects alive.
                if (auto done = numbers_.find(key); done != numbers_.end()) {
                    u8(kReference);
                    u32(done->second);
                    wroteReference = true;
                    return true;
                }
                // An object met again while still open lies inside itself. It has no number yet,
                // so it could not be written as a reference either.
                if (!open_.insert(key).second) {
                    error = "a coded object contains itself";
                    return false;
                }
                u8(kObject);
                if (!string(coded->className()) || !entries(coded->properties(), depth + 1)) return false;
                open_.erase(key);
                // Numbers are given when an object is finished, so inner ones come first. If A
                // holds B under two keys, B gets 0, its second use is written as reference 0, and
                // A gets 1. Reader appends to objects_ at the same point; moving either one breaks
                // the references.
                numbers_.emplace(key, static_cast<std::uint32_t>(numbers_.size()));
                return true;
            }
        }
        error = "unknown value kind";
        return false;
    }

private:
    // The number of each coded object written in full, and those still open.
    std::map<const CodedObject*, std::uint32_t> numbers_;
    std::set<const CodedObject*> open_;
};

// Walks the input with one index, i_, which stays at or below n_. Bounds checks compare a size
// with n_ - i_, which cannot wrap, whereas i_ plus a length from the input might.
class Reader {
public:
    Reader(const Bytes& data, bool referencesAllowed)
        : p_(data.data()), n_(data.size()), referencesAllowed_(referencesAllowed) {}

    std::string error;

    bool atEnd() const { return i_ == n_; }
    bool skip(std::size_t k) {
        if (n_ - i_ < k) return fail("archive ends early");
        i_ += k;
        return true;
    }
    bool u8(std::uint8_t& v) {
        if (n_ - i_ < 1) return fail("archive ends early");
        v = p_[i_++];
        return true;
    }
    bool u32(std::uint32_t& v) {
        if (n_ - i_ < 4) return fail("archive ends early");
        v = 0;
        for (int k = 0; k < 4; ++k) v = (v << 8) | p_[i_++];
        return true;
    }
    bool u64(std::uint64_t& v) {
        if (n_ - i_ < 8) return fail("archive ends early");
        v = 0;
        for (int k = 0; k < 8; ++k) v = (v << 8) | p_[i_++];
        return true;
    }
    bool f64(double& d) {
        std::uint64_t bits;
        if (!u64(bits)) return false;
        std::memcpy(&d, &bits, sizeof d);
        return true;
    }
    // Length and encoding are checked before anything is copied, so a false length costs no
    // allocation.
    bool string(std::string& s) {
        std::uint32_t len;
        if (!u32(len)) return false;
        if (n_ - i_ < len) return fail("text runs past the end");
        if (!isValidUtf8(p_ + i_, len)) return fail("text is not UTF-8");
        s.assign(reinterpret_cast<const char*>(p_ + i_), len);
        i_ += len;
        return true;
    }
    bool entries(Dictionary& d, int depth) {
        std::uint32_t count;
        if (!u32(count)) return false;
        // Each entry takes at least five bytes (a key length and a tag).
        if ((n_ - i_) / 5 < count) return fail("entry count runs past the end");
        std::string previous;
        for (std::uint32_t k = 0; k < count; ++k) {
            std::string key;
            if (!string(key)) return false;
            // Strict order also refuses duplicate keys. The first key is exempt because it may be
            // empty, and an empty key is not less than the empty starting value of previous.
            if (k > 0 && !(previous < key)) return fail("dictionary keys out of order");
            Value value;
            if (!node(value, depth)) return false;
            d.set(key, std::move(value));
            previous = std::move(key);
        }
        return true;
    }

    bool node(Value& v, int depth) {
        // Bounds the recursion, since the nesting comes from the input. The root is at depth 0,
        // and a container reads its contents one deeper.
        if (depth > KeyedArchive::kMaxDepth) return fail("archive nests too deep");
        std::uint8_t tag;
        if (!u8(tag)) return false;
        switch (tag) {
            case kNull: v = Value(); return true;
            case kFalse: v = Value(false); return true;
            case kTrue: v = Value(true); return true;
            case kSigned: {
                std::uint64_t raw;
                if (!u64(raw)) return false;
                v = Value(static_cast<long long>(static_cast<std::int64_t>(raw)));
                return true;
            }
            case kUnsigned: {
                std::uint64_t raw;
                if (!u64(raw)) return false;
                v = Value(static_cast<unsigned long long>(raw));
                return true;
            }
            case kDouble: {
                double d;
                if (!f64(d)) return false;
                v = Value(d);
                return true;
            }
            case kText: {
                std::string s;
                if (!string(s)) return false;
                v = Value(std::move(s));
                return true;
            }
            case kBytes: {
                std::uint32_t len;
                if (!u32(len)) return false;
                if (n_ - i_ < len) return fail("bytes run past the end");
                v = Value(Bytes(p_ + i_, p_ + i_ + len));
                i_ += len;
                return true;
            }
            case kDate: {
                double d;
                if (!f64(d)) return false;
                v = Value(Date(d));
                return true;
            }
            case kArray: {
                std::uint32_t count;
                if (!u32(count)) return false;
                // Every item takes at least one byte, so the count is bounded
                // by what remains.
                if (n_ - i_ < count) return fail("item count runs past the end");
                Array a;
                // Room is only a hint here; push_back grows the array when the budget gave less
                // than count.
                a.reserve(reservable(count));
                for (std::uint32_t k = 0; k < count; ++k) {
                    Value item;
                    if (!node(item, depth + 1)) return false;
                    a.push_back(std::move(item));
                }
                v = Value(std::move(a));
                return true;
            }
            case kDictionary: {
                Dictionary d;
                if (!entries(d, depth + 1)) return false;
                v = Value(std::move(d));
                return true;
            }
            case kObject: {
                std::string className;
                if (!string(className)) return false;
                Dictionary d;
                if (!entries(d, depth + 1)) return false;
                auto object = CodedObject::make(std::move(className), std::move(d));
                // Added after its properties are read, so inner objects get lower numbers, just as
                // Writer assigns them.
                objects_.push_back(object);
                v = Value(std::move(object));
                return true;
            }
            case kReference: {
                if (!referencesAllowed_) return fail("reference in an archive of version 1");
                std::uint32_t number;
                if (!u32(number)) return false;
                // An object still being read is not in the list yet, so a reference to an
                // enclosing object fails here and no cycle can be built.
                if (number >= objects_.size()) return fail("reference to an object not yet read");
                // Shares the object already read instead of copying it, so a change made through
                // one place shows in the other.
                v = Value(objects_[number]);
                return true;
            }
            default: return fail("unknown tag in archive");
        }
    }

private:
    // How many of `count` items to make room for ahead: never more than the
    // budget left. Counts are the input's word, and nested arrays may each
    // claim the whole rest, so all the room reserved from counts together
    // stays within the input's size; an array longer than its room grows
    // with the items actually read.
    std::size_t reservable(std::size_t count) {
        // If a Value took 16 bytes, a budget of 160 would give an array claiming 50 items room for
        // 10, and the next array none.
        const std::size_t room = std::min(count, reserveBudget_ / sizeof(Value));
        reserveBudget_ -= room * sizeof(Value);
        return room;
    }

    // Returns false so that a check can set the reason and leave in one statement; callers further
    // out pass the false on and keep this text.
    bool fail(const char* why) {
        error = why;
        return false;
    }

    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t i_ = 0;
    // Members are initialised in declaration order, so n_ has to stay declared above this one.
    std::size_t reserveBudget_ = n_;  // bytes that counts may still reserve
    bool referencesAllowed_;
    // Coded objects read in full, by number.
    std::vector<std::shared_ptr<CodedObject>> objects_;
};

}  // namespace

// The size is tested first so that memcmp does not read past short input. Four matching bytes are
// enough here; unarchive asks for the version byte itself.
bool KeyedArchive::hasArchiveMagic(const Bytes& data) {
    return data.size() >= sizeof kMagic && std::memcmp(data.data(), kMagic, sizeof kMagic) == 0;
}

std::optional<Bytes> KeyedArchive::archivedData(const Value& root, std::string* error) {
    Writer w;
    w.out.reserve(256);
    for (std::uint8_t b : kMagic) w.u8(b);
    w.u8(kFormatVersion);
    if (!w.node(root, 0)) {
        if (error) *error = w.error;
        return std::nullopt;
    }
    // Whether anything is shared is known only after the walk, so the version byte, at index 4, is
    // corrected afterwards. An archive without references keeps the first version and stays
    // readable where references are not allowed.
    if (w.wroteReference) w.out[sizeof kMagic] = kSharedObjectsFormatVersion;
    return std::move(w.out);
}

std::optional<Value> KeyedArchive::unarchive(const Bytes& data, std::string* error) {
    auto refuse = [&](const std::string& why) -> std::optional<Value> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!hasArchiveMagic(data)) return refuse("not a keyed archive");
    if (data.size() <= sizeof kMagic) return refuse("archive ends early");
    const std::uint8_t version = data[sizeof kMagic];
    if (version != kFormatVersion && version != kSharedObjectsFormatVersion) {
        return refuse("unsupported keyed archive version " + std::to_string(version));
    }
    // References are accepted only under the version that archivedData sets for them.
    Reader r(data, version == kSharedObjectsFormatVersion);
    // Cannot fail: the size check above guarantees at least five bytes.
    r.skip(sizeof kMagic + 1);
    Value root;
    try {
        if (!r.node(root, 0)) return refuse(r.error);
    } catch (const std::bad_alloc&) {
        // The bounds above keep an archive from reserving more than its own
        // size ahead of its items; memory can still run out.
        return refuse("archive too large to read");
    }
    // A complete root followed by further bytes is refused too, so an archive must be exactly one
    // node long after its header.
    if (!r.atEnd()) return refuse("bytes left after the archive");
    return root;
}

}  // namespace platform
