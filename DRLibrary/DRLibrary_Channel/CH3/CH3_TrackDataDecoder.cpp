/*
 * Turns a reader's card-data packet into a dictionary of texts. The first byte picks one decoder,
 * which walks the fields in packet order through a FieldReader and tests ok() once the reads are
 * done, so a short packet gives an empty record instead of a partial one. Formats 0x60 and 0x65
 * are also decrypted under the track key, and a CRC-8 byte at the end of the decrypted block must
 * match before any field is read. No state is kept between calls. The order of the reads is the
 * layout itself, so moving one shifts every field after it.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TrackDataDecoder.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ChannelSettings.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_Encryption_TripleDES_SC.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_FrameChecks.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"

#include <algorithm>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;

namespace {

const CH3_UtilityController& util() { return CH3_UtilityController::sharedController(); }

// Reads fields in order from a packet; once a field runs past the end every
// further read gives nothing and ok() turns false.
class FieldReader {
public:
    // A start past the end is allowed here; the first take() then fails.
    FieldReader(const Bytes& data, std::size_t start) : data_(data), p_(start) {}
    Bytes take(std::size_t n) {
        // Comparing n with the bytes left, instead of adding it to p_, cannot overflow, and the
        // std::min keeps the unsigned difference from wrapping. With 10 bytes and p_ at 8, take(3)
        // fails because 3 > 2. The last test catches a start past the end even when n is 0.
        if (!ok_ || n > data_.size() - std::min(p_, data_.size()) || p_ > data_.size()) {
            ok_ = false;
            return {};
        }
        Bytes out(data_.begin() + static_cast<std::ptrdiff_t>(p_), data_.begin() + static_cast<std::ptrdiff_t>(p_ + n));
        p_ += n;
        return out;
    }
    // Gives 0 both for a real zero byte and for a failed read, so the value means something only
    // once ok() has been tested.
    std::uint8_t byte() {
        const Bytes b = take(1);
        return b.empty() ? 0 : b[0];
    }
    // Goes through take() so that skipped bytes still count towards the required packet length.
    void skip(std::size_t n) { take(n); }
    bool ok() const { return ok_; }

private:
    // A reference, not a copy: the bytes must outlive the reader.
    const Bytes& data_;
    std::size_t p_;
    // Never set back to true, so one test after the last read covers all reads before it.
    bool ok_ = true;
};

std::string hx(const Bytes& b) { return platform::hexFromBytes(b); }
std::string hx1(std::uint8_t v) { return platform::hexFromBytes(&v, 1); }
// The bytes taken as characters.
std::string chars(const Bytes& b) { return util().hexStringToAscii(hx(b)); }
// The count is signed so that a card number length smaller than the visible digits gives no X at
// all instead of a huge unsigned count.
std::string xs(long long n) { return n > 0 ? std::string(static_cast<std::size_t>(n), 'X') : std::string(); }
// Cuts the filler digits of a packed number: 10 bytes give 20 hex digits, and a count of 16 keeps
// the first 16. A count above the text's size keeps everything.
std::string firstDigits(const std::string& hex, long long count) {
    if (count <= 0) return {};
    return hex.substr(0, std::min(hex.size(), static_cast<std::size_t>(count)));
}
// Keeps the right end, for values filled on the left: "0201" with count 3 gives "201".
std::string lastDigits(const std::string& hex, std::size_t count) {
    return hex.size() <= count ? hex : hex.substr(hex.size() - count);
}
// First 2k digits, X for the hidden ones, last 4 digits.
std::string maskedPAN(const Bytes& first, const Bytes& last, int panLength) {
    // With 3 leading bytes and a length of 16 this gives 6 digits, 16 - 6 - 4 = 6 X and 4 digits.
    // With 2 leading bytes it gives 4 digits, 8 X and 4 digits.
    return hx(first) + xs(static_cast<long long>(panLength) - 2 * static_cast<long long>(first.size()) - 4) + hx(last);
}
// The name within the 26 characters: up to, not including, the character
// just before the first "^"; all of them without "^".
std::string nameBeforeCaret(const Bytes& field) {
    const auto caret = std::find(field.begin(), field.end(), static_cast<std::uint8_t>('^'));
    if (caret == field.end()) return chars(field);
    // With the caret in first place, caret - 1 would lie before the start of the field.
    if (caret == field.begin()) return {};
    // For "DOE/J ^" the caret is at index 6, so the range ends before index 5 and the name is
    // "DOE/J".
    return chars(Bytes(field.begin(), caret - 1));
}
// The same name goes under both spellings of the key, so the two have to be written together.
void setName(Dictionary& r, const std::string& name) {
    r.set("cardholderName", name);
    r.set("cardHolderName", name);
}
// Like the name, each length is stored twice: track 1 gives "track1length" and "track1Length".
void setTrackLength(Dictionary& r, int track, const std::string& value) {
    const std::string n = std::to_string(track);
    r.set("track" + n + "length", value);
    r.set("track" + n + "Length", value);
}
std::string dec(int v) { return std::to_string(v); }

// Also the answer for packets too short to hold their check byte, not just for a wrong CRC.
Dictionary crcError() { return Dictionary{{"Error", "CRCError"}}; }

// The decrypted block of an encrypted packet, without its check byte; nothing
// when the block does not decrypt or its last byte is not the CRC-8 of the rest.
std::optional<Bytes> decryptChecked(const Bytes& encrypted) {
    Bytes d = CH3_TrackDataDecoder::getTempData2(encrypted);
    // Has to come before back() and pop_back(), which are undefined on an empty vector.
    if (d.empty()) return std::nullopt;
    const std::uint8_t check = d.back();
    // The check byte does not cover itself, and once removed it cannot be taken for a field by the
    // caller.
    d.pop_back();
    if (CH3_FrameChecks::CalculateCrc8(d) != check) return std::nullopt;
    return d;
}

// Needs at least 108 bytes: the format byte, the length byte and 106 bytes of fields. Bytes after
// that are ignored. The format ID is reported in decimal here, 0x16 being 22.
Dictionary decode0x16(const Bytes& p) {
    FieldReader r(p, 1);
    const int L = r.byte();
    // Declarators in one declaration are evaluated from left to right, so their order here is the
    // order in the packet.
    const Bytes first = r.take(2), last = r.take(2), expiry = r.take(2), partial = r.take(26), ksn = r.take(10),
                t1 = r.take(40), t2 = r.take(24);
    if (!r.ok()) return {};
    Dictionary out{{"formatID", "22"},      {"expiryDate", hx(expiry)}, {"maskedPAN", maskedPAN(first, last, L)},
                   {"partialTrack", chars(partial)}, {"ksn", hx(ksn)},  {"encTracks", hx(t1) + hx(t2)}};
    setName(out, nameBeforeCaret(partial));
    return out;
}

// Needs at least 167 bytes. Both tracks stay together as one block of 120 bytes.
Dictionary decode0x36(const Bytes& p) {
    FieldReader r(p, 1);
    const int L = r.byte();
    const Bytes first = r.take(3), last = r.take(2), expiry = r.take(2), partial = r.take(26), ksn = r.take(10);
    const std::uint8_t len1 = r.byte(), len2 = r.byte();
    const Bytes tracks = r.take(120);
    if (!r.ok()) return {};
    Dictionary out{{"formatID", "36"},      {"expiryDate", hx(expiry)}, {"maskedPAN", maskedPAN(first, last, L)},
                   {"partialTrack", chars(partial)}, {"ksn", hx(ksn)},  {"encTracks", hx(tracks)}};
    setName(out, nameBeforeCaret(partial));
    // The lengths are given as two hex digits, so 0x4C is reported as "4C" and not as "76"; the
    // formats that use dec() report decimal.
    setTrackLength(out, 1, hx1(len1));
    setTrackLength(out, 2, hx1(len2));
    setTrackLength(out, 3, "0");
    return out;
}

// Needs at least 189 bytes, counting the skipped ones.
Dictionary decode0x1C(const Bytes& p) {
    FieldReader r(p, 1);
    r.skip(2);
    const int L = r.byte();
    const Bytes first = r.take(3), last = r.take(2), expiry = r.take(2), name = r.take(26), ksn = r.take(10);
    r.skip(2);
    const std::uint8_t len1 = r.byte(), len2 = r.byte();
    const Bytes tracks = r.take(120);
    r.skip(18);  // not reported, but part of the packet
    if (!r.ok()) return {};
    Dictionary out{{"formatID", "1C"}, {"expiryDate", hx(expiry)}, {"maskedPAN", maskedPAN(first, last, L)},
                   {"ksn", hx(ksn)},   {"encTracks", hx(tracks)}};
    // The whole 26 characters are the name here, with no cut at a caret.
    setName(out, chars(name));
    setTrackLength(out, 1, hx1(len1));
    setTrackLength(out, 2, hx1(len2));
    setTrackLength(out, 3, "0");
    return out;
}

// Needs at least 184 bytes. The card number comes as 10 packed bytes and is cut to the reported
// length.
Dictionary decode0x46(const Bytes& p) {
    FieldReader r(p, 1);
    const int L = r.byte();
    const Bytes pan = r.take(10), expiry = r.take(2), ksn = r.take(10);
    const int a = r.byte(), b = r.byte();
    const Bytes t2 = r.take(40), t3 = r.take(108), random = r.take(8), service = r.take(2);
    if (!r.ok()) return {};
    Dictionary out{{"formatID", "46"},         {"maskedPAN", firstDigits(hx(pan), L)}, {"expiryDate", hx(expiry)},
                   {"ksn", hx(ksn)},           {"track1Length", "0"},                  {"track2Length", dec(a)},
                   {"track3Length", dec(b)},   {"serviceCode", firstDigits(hx(service), 3)},
                   {"PANLength", L}};
    // This layout has no name field; the keys are still set so that the record has them.
    setName(out, "");
    // The track bytes hold the track as ASCII hex characters, cut to the
    // length the reader reports.
    if (a > 0) {
        // The length is rounded up to even, 2 is added, and the result is capped at the 40 bytes
        // read: a = 25 gives 26 + 2 = 28, while a = 60 would give 62 and is cut to 40.
        const std::size_t n = std::min<std::size_t>(t2.size(), static_cast<std::size_t>((a + 1) / 2 * 2 + 2));
        out.set("encTrack2", chars(Bytes(t2.begin(), t2.begin() + static_cast<std::ptrdiff_t>(n))));
    }
    if (b > 0) {
        // Track 3 gets 4 extra bytes instead of 2: b = 104 gives 108, exactly the size of the
        // field.
        const std::size_t n = std::min<std::size_t>(t3.size(), static_cast<std::size_t>((b + 1) / 2 * 2 + 4));
        out.set("encTrack3", chars(Bytes(t3.begin(), t3.begin() + static_cast<std::ptrdiff_t>(n))));
    }
    if (!random.empty()) out.set("randomNumber", hx(random));
    return out;
}

// Needs at least 194 bytes. Tracks 2 and 3 are reported at full field size whatever their length
// bytes say.
Dictionary decode0x55(const Bytes& p) {
    FieldReader r(p, 1);
    const int L = r.byte();
    const Bytes pan = r.take(10), expiry = r.take(2), workingKey = r.take(16), ksn = r.take(16);
    const int a = r.byte(), b = r.byte();
    const Bytes t2 = r.take(40), t3 = r.take(104), service = r.take(2);
    if (!r.ok()) return {};
    Dictionary out{{"formatID", "55"},       {"expiryDate", hx(expiry)}, {"encWorkingKey", hx(workingKey)},
                   {"ksn", hx(ksn)},         {"encTrack1", ""},          {"encTrack2", hx(t2)},
                   {"encTrack3", hx(t3)},    {"serviceCode", firstDigits(hx(service), 3)},
                   {"PANLength", L}};
    const std::string clear = firstDigits(hx(pan), L);
    // A length byte of 0 leaves the "PAN" key out instead of storing an empty text.
    if (!clear.empty()) out.set("PAN", clear);
    setTrackLength(out, 1, "0");
    setTrackLength(out, 2, dec(a));
    setTrackLength(out, 3, dec(b));
    return out;
}

// Needs at least 117 bytes; a clear card number may follow them.
Dictionary decode0x64(const Bytes& p) {
    FieldReader r(p, 1);
    const int L = r.byte();
    const Bytes first = r.take(3), last = r.take(2), expiry = r.take(2), random = r.take(8), psam = r.take(8),
                terminal = r.take(4), icc = r.take(4);
    const int a = r.byte(), b = r.byte();
    const Bytes t2 = r.take(24), t3 = r.take(56), service = r.take(2);
    if (!r.ok()) return {};
    std::string clear;
    // The fields before end at 117 and the number takes 10 more, so a size above 127 means the
    // number and at least one further byte are there. This read therefore cannot fail and needs no
    // second ok() test.
    if (p.size() > 127) clear = firstDigits(hx(r.take(10)), L);
    Dictionary out{{"formatID", "64"},          {"maskedPAN", maskedPAN(first, last, L)},
                   {"expiryDate", hx(expiry)},  {"randomNumber", hx(random)},
                   {"psamNo", hx(psam)},        {"terminalNo", hx(terminal)},
                   {"iccNo", hx(icc)},          {"encTrack1", ""},
                   {"encTrack2", a == 0 ? std::string() : hx(t2)},
                   {"encTrack3", b == 0 ? std::string() : hx(t3)},
                   {"serviceCode", firstDigits(hx(service), 3)},
                   {"PAN", clear},              {"PANLength", L}};
    // The track bytes were read even when a length is 0, because the service code's position
    // depends on them; only their text is left empty.
    setTrackLength(out, 2, dec(a));
    setTrackLength(out, 3, dec(b));
    return out;
}

// Formats 0x02 and 0x54: a flag byte tells which fields follow.
Dictionary decodeFlagFormat(const Bytes& p, bool is0x54) {
    // Byte 1 is not looked at and byte 2 holds the flags. The fields follow in the order of the
    // flag bits from high to low, so the tests below must keep that order. Flags 0xC0, for
    // example, announce a length byte, 5 card number bytes and 2 expiry bytes, 11 bytes in all.
    FieldReader r(p, 2);
    const std::uint8_t f = r.byte();
    // All keys start empty, so a field without its flag is reported as an empty text and not as a
    // missing key.
    Dictionary out{{"formatID", is0x54 ? "54" : "02"}, {"maskedPAN", ""}, {"expiryDate", ""}, {"ksn", ""},
                   {"encTrack1", ""}, {"encTrack2", ""}, {"encTrack3", ""}};
    out.set(is0x54 ? "serviceCode" : "timeStamp", "");
    setName(out, "");
    if (f & 0x80) {
        const int L = r.byte();
        const Bytes first = r.take(3), last = r.take(2);
        out.set("maskedPAN", maskedPAN(first, last, L));
    }
    if (f & 0x40) out.set("expiryDate", hx(r.take(2)));
    if (f & 0x20) setName(out, chars(r.take(26)));
    if (f & 0x10) out.set("ksn", hx(r.take(10)));
    if (f & 0x08) {
        // One bit has two meanings with different sizes, 2 bytes for format 0x54 and 8 for 0x02;
        // reading the wrong size would shift the tracks that follow.
        if (is0x54) out.set("serviceCode", lastDigits(hx(r.take(2)), 3));
        else out.set("timeStamp", hx(r.take(8)));
    }
    if (f & 0x04) out.set("encTrack1", hx(r.take(64)));
    if (f & 0x02) out.set("encTrack2", hx(r.take(24)));
    if (f & 0x01) out.set("encTrack3", hx(r.take(56)));
    if (!r.ok()) return {};
    return out;
}

Dictionary decode0x60(const Bytes& p) {
    // Guarantees that the header bytes up to p[6] can be read.
    if (p.size() < 7) return crcError();
    // Product type 0 has an outer CRC that is checked here; for other types the check inside the
    // encrypted block is the one that decides.
    const int productType = p[1];
    if (productType == 0) {
        // High byte first: 0x01 and 0x20 give 288.
        const std::size_t n = (static_cast<std::size_t>(p[3]) << 8) | p[4];
        // "DecodeCardFormatLog_60_Err2" on the driver's silent debug hook.
        if (n + 7 >= p.size()) return crcError();
        // The CRC covers the 7 header bytes and the n bytes after them; with n = 288 the check
        // byte is at index 295.
        const Bytes covered(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(n + 7));
        if (CH3_FrameChecks::CalculateCrc8(covered) != p[n + 7]) return crcError();
    }
    const std::uint8_t t = p[5], o = p[6];
    // The block is cut by the packet's size and not by the announced length: everything after the
    // header except the last byte. The size test keeps the range from running backwards when there
    // are just 7 bytes.
    const Bytes encrypted = p.size() > 8 ? Bytes(p.begin() + 7, p.end() - 1) : Bytes{};
    const auto decrypted = decryptChecked(encrypted);
    // "DecodeCardFormatLog_60_CrcErr1".
    if (!decrypted) return crcError();

    // Defaults for fields whose flags are clear; a PANLength of -1 means that no length was
    // announced.
    Dictionary out{{"formatID", "60"},   {"expiryDate", ""},  {"maskedPAN", ""},  {"ksn", ""},
                   {"serviceCode", ""},  {"encTrack1", ""},   {"encTrack2", ""},  {"encTrack3", ""},
                   {"productType", std::to_string(productType)},                 {"trackEncoding", ""},
                   {"PANLength", -1}};
    setName(out, "");
    for (int track = 1; track <= 3; ++track) setTrackLength(out, track, "0");

    FieldReader r(*decrypted, 0);
    std::size_t track2Size = 40;
    if (t & 0x80) {
        const Bytes header = r.take(2);
        // After a failed take() the header is empty, so ok() has to be tested before header[0] is
        // used.
        if (r.ok() && (t & 0x01)) {
            // The three top bits of the first byte, each read inverted.
            const int code = ((~header[0]) >> 5) & 0x07;
            // Top bits 101, as in 0xA0, invert to 010, which is 2, and make track 2 take 48 bytes;
            // other patterns leave it at 40. A wrong size here would misplace all fields after
            // track 2.
            track2Size = code == 2 ? 48 : 40;
            out.set("trackEncoding", (header[1] & 0x10) ? "BCD" : "ASCII");
        }
    }
    if (t & 0x40) {
        const int L = r.byte();
        const Bytes first = r.take(2);
        const std::uint8_t middle = r.byte();
        const Bytes last = r.take(2);
        // Two leading bytes and one middle byte show 6 digits, the middle pair as "XX" when it is
        // 0xFF. For a length of 16, 6 X and the last 4 digits complete the 16 characters.
        out.set("maskedPAN", hx(first) + (middle == 0xFF ? std::string("XX") : hx1(middle)) + xs(L - 10) + hx(last));
        out.set("PANLength", L);
    }
    if (t & 0x20) out.set("expiryDate", hx(r.take(2)));
    if (t & 0x10) setName(out, chars(r.take(26)));
    if (t & 0x08) out.set("serviceCode", firstDigits(hx(r.take(2)), 3));
    if (t & 0x04) {
        // The count is in digits and an odd one is rounded up to whole bytes: 15 digits take 8
        // bytes, and the 16 digits they give are cut back to 15.
        const int k = r.byte();
        out.set("ksn", firstDigits(hx(r.take(static_cast<std::size_t>((k + 1) / 2))), k));
    }
    // The full field is taken even when its length byte is 0, since later fields depend on the
    // position; the defaults then stay in place.
    auto track = [&](int number, std::size_t size) {
        const int length = r.byte();
        const Bytes bytes = r.take(size);
        if (length != 0) {
            out.set("encTrack" + std::to_string(number), hx(bytes));
            setTrackLength(out, number, dec(length));
        }
    };
    if (t & 0x02) track(1, 80);
    if (t & 0x01) track(2, track2Size);
    if (o & 0x80) track(3, 112);
    // Held back until ok() has been tested, and then stored only when not empty, so these keys can
    // be missing from the record.
    std::string clear, fsan, ssan, random, serialNumber, bID;
    if (o & 0x40) {
        const int m = r.byte();
        clear = firstDigits(hx(r.take(10)), m);
        // Replaces the length that came with the masked number, if there was one.
        out.set("PANLength", m);
    }
    // Works like the masked number: 6 leading digits, X for the length less 10, then 4 digits.
    auto account = [&r]() {
        const int length = r.byte();
        const Bytes first = r.take(3), last = r.take(2);
        return hx(first) + xs(length - 10) + hx(last);
    };
    if (o & 0x20) fsan = account();
    if (o & 0x10) ssan = account();
    // The inner byte() runs first and supplies the size for take().
    if (o & 0x08) random = hx(r.take(r.byte()));
    if (o & 0x04) {
        const Dictionary tlv = CH3_TlvCodec::decodeTlv(hx(r.take(r.byte())));
        // The values are hex text that spells characters, hence the second conversion.
        serialNumber = util().hexStringToAscii(tlv.textOr("DF826E"));
        bID = util().hexStringToAscii(tlv.textOr("DF834F"));
    }
    if (!r.ok()) return {};
    if (!clear.empty()) out.set("PAN", clear);
    if (!fsan.empty()) out.set("FSAN", fsan);
    if (!ssan.empty()) out.set("SSAN", ssan);
    if (!random.empty()) out.set("randomNumber", random);
    if (!serialNumber.empty()) out.set("serialNumber", serialNumber);
    if (!bID.empty()) out.set("bID", bID);
    return out;
}

Dictionary decode0x61(const Bytes& p, int drProjectCode) {
    if (p.size() < 2) return crcError();
    const std::size_t n = p[1];
    // Project code 0 readers always send a block of 143 bytes.
    const std::size_t block = drProjectCode == 0 ? 143 : n;
    // "DecodeCardFormatLog_CrcErr" on the driver's silent debug hook.
    if (2 + block >= p.size()) return crcError();
    // The CRC covers the format byte and the length byte as well as the block. With a block of 143
    // its check byte is at index 145.
    const Bytes covered(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(2 + block));
    if (CH3_FrameChecks::CalculateCrc8(covered) != p[2 + block]) return crcError();
    // Drops the unused rest of a fixed-size block; a length byte above the block size is held to
    // the block.
    const Bytes kept(p.begin() + 2, p.begin() + 2 + static_cast<std::ptrdiff_t>(std::min(n, block)));

    Dictionary out{{"formatID", "61"}, {"expiryDate", ""}, {"maskedPAN", ""}, {"ksn", ""}, {"encTracks", ""}};
    setName(out, "");
    for (int track = 1; track <= 3; ++track) setTrackLength(out, track, "0");
    // A packet without content is still valid and gives the record with its empty defaults.
    if (n == 0) return out;
    // These two project codes report the block as raw hex; for others it is parsed as TLV items.
    if (drProjectCode == 0 || drProjectCode == 13) {
        out.set("finalMessage", hx(kept));
        return out;
    }
    const Dictionary tlv = CH3_TlvCodec::decodeTlv(hx(kept));
    if (tlv.contains("finalMessage")) out.set("finalMessage", *tlv.get("finalMessage"));
    const std::string masked = tlv.textOr("maskedPAN");
    out.set("maskedPAN", masked.empty() ? std::string() : util().hexStringToAscii(masked));
    // The service code is reported only together with a masked card number.
    out.set("serviceCode",
            tlv.contains("maskedPAN") && tlv.contains("serviceCode") ? tlv.textOr("serviceCode") : std::string());
    return out;
}

}  // namespace

// Three outcomes must be told apart: no value for an unknown format or no bytes, an empty
// dictionary for a packet that is too short, and an "Error" entry for a failed check.
std::optional<Dictionary> CH3_TrackDataDecoder::decodeTrackDataPacketFormat(const Bytes& packet, int drProjectCode) {
    if (packet.empty()) return std::nullopt;
    switch (packet[0]) {
    case 0x02: return decodeFlagFormat(packet, false);
    case 0x16: return decode0x16(packet);
    case 0x1C: return decode0x1C(packet);
    case 0x36: return decode0x36(packet);
    case 0x46: return decode0x46(packet);
    case 0x54: return decodeFlagFormat(packet, true);
    case 0x55: return decode0x55(packet);
    case 0x60: return decode0x60(packet);
    case 0x61: return decode0x61(packet, drProjectCode);
    case 0x64: return decode0x64(packet);
    case 0x65: return decodeTrackDataPacketFormat_0x65(packet);
    default:
        // "Card format is not support, please update API." on the driver's
        // silent debug hook.
        return std::nullopt;
    }
}

Dictionary CH3_TrackDataDecoder::decodeTrackDataPacketFormat_0x65(const Bytes& p) {
    if (p.empty()) return {};
    if (p[0] != 0x65) return Dictionary{{"formatID", hx1(p[0])}};
    if (p.size() < 7) return crcError();
    // Form 0 holds a plain list of one-byte tags, read item by item below; other values mean that
    // the block is TLV for the general codec.
    const int form = p[1];
    // The length is in bytes 5 and 6, not in 3 and 4 as for format 0x60.
    const std::size_t n = (static_cast<std::size_t>(p[5]) << 8) | p[6];
    // "DecodeCardFormatLog_65_Err2": the outer check fails before anything is
    // decrypted.
    if (7 + n >= p.size()) return crcError();
    const Bytes covered(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(7 + n));
    if (CH3_FrameChecks::CalculateCrc8(covered) != p[7 + n]) return crcError();
    // Cut by the announced length, so bytes after the outer check byte have no effect.
    const Bytes encrypted(p.begin() + 7, p.begin() + 7 + static_cast<std::ptrdiff_t>(n));
    const Bytes decrypted = getTempData2(encrypted);
    // "DecodeCardFormatLog_65_CrcErr1".
    if (decrypted.empty() ||
        CH3_FrameChecks::CalculateCrc8(Bytes(decrypted.begin(), decrypted.end() - 1)) != decrypted.back())
        return crcError();

    if (form != 0) {
        Dictionary out = CH3_TlvCodec::decodeTlv(hx(decrypted));
        out.set("formatID", "65");
        return out;
    }

    Dictionary out{{"formatID", "65"}};
    // The check byte is still at the end of the block. A single byte left over is too short for an
    // item, so it ends the reading.
    const Dictionary items = decodeTlv_FID65_CSwiper(decrypted);
    for (const auto& [tag, value] : items) {
        const std::string hexValue = value.ifText() ? *value.ifText() : std::string();
        const Bytes v = util().hexStringToBytes(hexValue);
        if (tag == "00") continue;
        if (tag == "01") {
            // An empty value has no length byte to read; the record built so far is returned and
            // later items are not looked at.
            if (v.empty()) return out;
            const int L = v[0];
            const std::string rest = hx(Bytes(v.begin() + 1, v.end()));
            // The hex holds the 6 leading and 4 last digits next to each other. With L = 16, 6 X
            // go between them; with L below 11 none do, and fewer than 10 digits are given as they
            // are.
            out.set("maskedPAN", rest.size() > 9 ? rest.substr(0, 6) + xs(L >= 11 ? L - 10 : 0) + rest.substr(6, 4) : rest);
        } else if (tag == "02") {
            if (v.empty()) return out;
            out.set("PAN", firstDigits(hx(Bytes(v.begin() + 1, v.end())), v[0]));
        } else if (tag == "03") {
            out.set("FSAN", hexValue);
        } else if (tag == "04") {
            out.set("SSAN", hexValue);
        } else if (tag == "05") {
            // The two bytes are swapped: 12 25 becomes "2512".
            out.set("expiryDate", v.size() >= 2 ? hx1(v[1]) + hx1(v[0]) : hexValue);
        } else if (tag == "06") {
            setName(out, hexValue);
        } else if (tag == "07") {
            out.set("serviceCode", hexValue);
        } else if (tag == "08") {
            out.set("ksn", hexValue);
        } else if (tag == "09") {
            out.set("encTrack1", hexValue);
        } else if (tag == "0A") {
            out.set("encTrack2", hexValue);
        } else if (tag == "0B") {
            out.set("encTrack3", hexValue);
        }
    }
    return out;
}

Dictionary CH3_TrackDataDecoder::decodeTlv_FID65_CSwiper(const Bytes& data) {
    Dictionary out;
    std::size_t p = 0;
    // p never exceeds the size, because an item that does not fit ends the loop before p moves, so
    // the unsigned difference cannot wrap.
    while (data.size() - p >= 2) {
        const std::uint8_t tag = data[p];
        const std::size_t n = data[p + 1];
        // An item running past the end ("GALog_65_1") ends reading.
        if (n > data.size() - p - 2) break;
        // The bytes 05 02 12 25 are stored as "05" -> "1225" and move p by 4. A length of 0 stores
        // an empty text.
        out.set(hx1(tag), platform::hexFromBytes(data.data() + p + 2, n));
        p += 2 + n;
    }
    return out;
}

Bytes CH3_TrackDataDecoder::getTempData1(const std::string& hex) { return getTempData2(util().hexStringToBytes(hex)); }

// The key is fetched on every call, so a changed key applies from the next packet on.
Bytes CH3_TrackDataDecoder::getTempData2(const Bytes& data) {
    return CH3_Encryption_TripleDES_SC::decrypt_CBC(data, CH3_ChannelSettings::trackKey());
}

// The reverse of getTempData2(); none of the decoders here use it.
Bytes CH3_TrackDataDecoder::getTempData3(const Bytes& data) {
    return CH3_Encryption_TripleDES_SC::encrypt_CBC(data, CH3_ChannelSettings::trackKey());
}

}  // namespace trovix
