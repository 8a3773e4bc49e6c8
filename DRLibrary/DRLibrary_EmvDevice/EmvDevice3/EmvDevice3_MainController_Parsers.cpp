// EmvDevice3_MainController: the parsers of the reader's CAPK and EMV report
// answers. The answers carry nested TLV templates (FF8241 holding FF8242
// keys, FF8240 reports); the parsers turn them into CAPK objects, a location
// text or a report index, for the current protocol's decoder and for both
// legacy controllers alike, so the three protocols deliver the same objects.
//
// Every input comes from a reader: a cut, odd-length or non-hex answer gives
// what could be read before the fault (often nothing), never a read past the
// data. Stateless; any thread.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include "DRLibrary/DRLibrary_CAPK/CAPK.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"

#include <algorithm>

namespace trovix {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_MainController;

namespace {

constexpr const char* kCapkListTemplate = "FF8241";
constexpr const char* kCapkTemplate = "FF8242";
constexpr const char* kEmvReportTemplate = "FF8240";
constexpr const char* kReportIndexTag = "DF24";
constexpr const char* kAidTag = "9F06";
constexpr std::size_t kIndexDigits = 2;
constexpr std::size_t kExponentDigits = 6;

std::string lastDigits(std::string value, std::size_t n) {
    return value.size() > n ? value.substr(value.size() - n) : value;
}

std::string firstDigits(std::string value, std::size_t n) {
    return value.size() > n ? value.substr(0, n) : value;
}

// The value of one template entry (a one-tag record of the item splitter).
std::string templateValue(const Value& entry, const char* tag) {
    const Dictionary* d = entry.ifDictionary();
    return d ? d->textOr(tag) : std::string();
}

}  // namespace

Array C::CAPKUtility_getCAPKListArray(const std::string& tlv) const {
    Array out;
    const Dictionary top = CH3_TlvCodec::convertTlvHexStringToDict(tlv);
    const auto list = top.text(kCapkListTemplate);
    if (!list) return out;
    const std::string location = getTagIdByTagName("CAPK_location");
    const std::string rid = getTagIdByTagName("CAPK_rid");
    const std::string index = getTagIdByTagName("CAPK_index");
    for (const Value& entry : CH3_TlvCodec::convertTlvHexStringToArrayOfDict(list.value())) {
        const Dictionary* d = entry.ifDictionary();
        if (!d || !d->contains(kCapkTemplate)) continue;
        const Dictionary tags = CH3_TlvCodec::convertTlvHexStringToDict(d->textOr(kCapkTemplate));
        auto capk = std::make_shared<CAPK>();
        capk->setLocation(tags.textOr(location));
        capk->setRid(tags.textOr(rid));
        capk->setIndex(lastDigits(tags.textOr(index), kIndexDigits));
        out.emplace_back(platform::ObjectRef(std::move(capk)));
    }
    return out;
}

std::shared_ptr<CAPK> C::CAPKUtility_getCAPKListDetailObject(const std::string& tlv) const {
    for (const Value& entry : CH3_TlvCodec::convertTlvHexStringToArrayOfDict(tlv)) {
        const Dictionary tags = CH3_TlvCodec::convertTlvHexStringToDict(templateValue(entry, kCapkTemplate));
        if (tags.empty()) continue;
        auto capk = std::make_shared<CAPK>();
        capk->setLocation(tags.textOr(getTagIdByTagName("CAPK_location")));
        capk->setRid(tags.textOr(getTagIdByTagName("CAPK_rid")));
        capk->setIndex(lastDigits(tags.textOr(getTagIdByTagName("CAPK_index")), kIndexDigits));
        capk->setExponent(firstDigits(tags.textOr(getTagIdByTagName("CAPK_exponent")), kExponentDigits));
        capk->setSize(tags.textOr(getTagIdByTagName("CAPK_size")));
        capk->setModulus(tags.textOr(getTagIdByTagName("CAPK_modulus")));
        capk->setChecksum(tags.textOr(getTagIdByTagName("CAPK_checksum")));
        return capk;
    }
    return nullptr;
}

std::string C::CAPKUtility_findCAPKLocationString(const std::string& tlv) const {
    if (tlv.empty()) return {};
    return CH3_TlvCodec::convertTlvHexStringToDict(tlv).textOr(getTagIdByTagName("CAPK_location"));
}

Dictionary C::EmvReportUtility_getEmvReportDict(const std::string& tlv) const {
    Dictionary out;
    for (const Value& entry : CH3_TlvCodec::convertTlvHexStringToArrayOfDict(tlv)) {
        const Dictionary report = CH3_TlvCodec::convertTlvHexStringToDict(templateValue(entry, kEmvReportTemplate));
        const auto index = report.text(kReportIndexTag);
        const auto aid = report.text(kAidTag);
        if (!index || !aid) continue;
        out.set(index.value(), aid.value());  // a later report of the same index replaces
    }
    return out;
}

Array C::CAPKUtility_filterDuplicatedCAPKListArray(const Array& capks) {
    Array out;
    std::vector<std::string> locations;
    for (const Value& v : capks) {
        const platform::ObjectRef* o = v.ifObject();
        const auto capk = o ? std::dynamic_pointer_cast<CAPK>(*o) : nullptr;
        if (!capk) continue;
        if (std::find(locations.begin(), locations.end(), capk->location()) != locations.end()) continue;
        locations.push_back(capk->location());
        out.push_back(v);
    }
    return out;
}

}  // namespace trovix
