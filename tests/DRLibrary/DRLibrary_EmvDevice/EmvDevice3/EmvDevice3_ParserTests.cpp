// The CAPK and EMV report parsers on answers built with the simulated
// reader's own TLV writer: key lists, key details, key locations, report
// lists, the duplicate filter, and cut or garbled answers.
#include "DRLibrary/DRLibrary_CAPK/CAPK.h"
#include "EmvDevice3TestSupport.h"

namespace emvtest {
namespace {

using trovix::CAPK;

std::string hexTlv(const std::string& tag, const std::string& valueHex) { return hexFromBytes(tlv(tag, valueHex)); }

// One key template: location, rid, index and whatever else is given.
std::string capkTemplate(const std::string& location, const std::string& rid, const std::string& index,
                         const std::string& more = {}) {
    return hexTlv("FF8242", hexTlv("DF824A", location) + hexTlv("DF824B", rid) + hexTlv("9F22", index) + more);
}

std::shared_ptr<CAPK> capkAt(const platform::Array& list, std::size_t i) {
    const platform::ObjectRef* o = list.at(i).ifObject();
    return o ? std::dynamic_pointer_cast<CAPK>(*o) : nullptr;
}

// {location, rid, index} of each key of a list.
std::vector<std::vector<std::string>> fields(const platform::Array& list) {
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto c = capkAt(list, i);
        out.push_back(c ? std::vector<std::string>{c->location(), c->rid(), c->index()}
                        : std::vector<std::string>{"not a CAPK"});
    }
    return out;
}

using ParserTest = ControllerFixture;
using Fields = std::vector<std::vector<std::string>>;

// A list answer: each key of FF8241 in order, a four-digit index cut to its last two; no FF8241, nothing.
TEST_F(ParserTest, CAPKList_TemplatesInOrder_IndexLastTwoDigits) {
    const std::string list = hexTlv("FF8241", capkTemplate("01", "A000000003", "0092") + hexTlv("DF24", "01") +
                                                  capkTemplate("02", "A000000004", "F1"));
    struct Case {
        const char* name;
        std::string answer;
        Fields expected;
    };
    const std::vector<Case> cases = {
        {"two keys and a stray item", "DF020100" + list, {{"01", "A000000003", "92"}, {"02", "A000000004", "F1"}}},
        {"no FF8241", capkTemplate("01", "A000000003", "92"), {}},
        {"empty FF8241", hexTlv("FF8241", ""), {}},
        {"empty", "", {}},
        {"not hex", "FF8241ZZ", {}},
        {"odd length", list.substr(0, 7), {}},
        {"FF8241 cut off", list.substr(0, list.size() - 2), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fields(main->CAPKUtility_getCAPKListArray(c.answer)), c.expected);
    }
}

// A detail answer: the first template with tags, all seven fields, an eight-digit exponent cut to its first six.
TEST_F(ParserTest, CAPKDetail_FirstNonEmptyTemplate_AllFields) {
    const std::string more = hexTlv("DF824D", "00010001") + hexTlv("DF8250", "0080") + hexTlv("DF824E", "C0FFEE") +
                             hexTlv("DF824F", "ABCDEF");
    const auto capk =
        main->CAPKUtility_getCAPKListDetailObject(hexTlv("FF8242", "") + capkTemplate("07", "A000000025", "0010", more));
    ASSERT_TRUE(capk);
    EXPECT_EQ(capk->location(), "07");
    EXPECT_EQ(capk->rid(), "A000000025");
    EXPECT_EQ(capk->index(), "10");
    EXPECT_EQ(capk->exponent(), "000100");
    EXPECT_EQ(capk->size(), "0080");
    EXPECT_EQ(capk->modulus(), "C0FFEE");
    EXPECT_EQ(capk->checksum(), "ABCDEF");
    EXPECT_EQ(capk->expiryDate(), "");
    // A three-byte exponent stays whole.
    EXPECT_EQ(main->CAPKUtility_getCAPKListDetailObject(capkTemplate("07", "A000000025", "10", hexTlv("DF824D", "010001")))
                  ->exponent(),
              "010001");
    for (const std::string& answer : {std::string(), hexTlv("FF8242", ""), hexTlv("DF824A", "07"), std::string("FF82"),
                                     std::string("FF8242GG"), capkTemplate("07", "A0", "10").substr(0, 9)}) {
        SCOPED_TRACE(answer);
        EXPECT_EQ(main->CAPKUtility_getCAPKListDetailObject(answer), nullptr);
    }
}

// A location answer: DF824A, or the empty text for an empty, garbled or DF824A-less answer.
TEST_F(ParserTest, CAPKLocation_DF824AOrEmpty) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {hexTlv("DF824A", "05") + hexTlv("DF24", "01"), "05"},
        {hexTlv("DF24", "01"), ""},
        {"", ""},
        {"DF824A01", ""},  // cut off
        {"DF824A0X05", ""},
    };
    for (const auto& [answer, location] : cases) {
        SCOPED_TRACE(answer);
        EXPECT_EQ(main->CAPKUtility_findCAPKLocationString(answer), location);
    }
}

// A report list: index -> AID, a later report of the same index replacing, one without an AID left out.
TEST_F(ParserTest, EmvReportList_IndexToAid_LaterReplaces) {
    const auto report = [](const std::string& inner) { return hexTlv("FF8240", inner); };
    const std::string answer = report(hexTlv("DF24", "01") + hexTlv("9F06", "A0000000031010")) +
                               report(hexTlv("DF24", "02")) + report(hexTlv("9F06", "A0000000041010")) +
                               report(hexTlv("DF24", "03") + hexTlv("9F06", "A0000000651010")) +
                               report(hexTlv("DF24", "01") + hexTlv("9F06", "A0000000032010"));
    EXPECT_EQ(main->EmvReportUtility_getEmvReportDict(answer),
              (Dictionary{{"01", "A0000000032010"}, {"03", "A0000000651010"}}));
    EXPECT_TRUE(main->EmvReportUtility_getEmvReportDict("").empty());
    EXPECT_TRUE(main->EmvReportUtility_getEmvReportDict("FF8240").empty());
    EXPECT_TRUE(main->EmvReportUtility_getEmvReportDict(answer.substr(0, 20)).empty());
}

// The filter keeps the first key of each location, in the order received, and drops what is not a key.
TEST_F(ParserTest, FilterDuplicatedCAPKList_FirstOfEachLocation) {
    const platform::Array list = main->CAPKUtility_getCAPKListArray(
        hexTlv("FF8241", capkTemplate("01", "A000000003", "92") + capkTemplate("02", "A000000004", "F1") +
                             capkTemplate("01", "A000000025", "10") + capkTemplate("02", "A000000004", "F1")));
    platform::Array withStray = list;
    withStray.insert(withStray.begin() + 1, Value("01"));
    EXPECT_EQ(fields(EmvDevice3_MainController::CAPKUtility_filterDuplicatedCAPKListArray(withStray)),
              (Fields{{"01", "A000000003", "92"}, {"02", "A000000004", "F1"}}));
    // The first of each location is the very object received.
    const auto filtered = EmvDevice3_MainController::CAPKUtility_filterDuplicatedCAPKListArray(list);
    EXPECT_EQ(capkAt(filtered, 0), capkAt(list, 0));
    EXPECT_TRUE(EmvDevice3_MainController::CAPKUtility_filterDuplicatedCAPKListArray({}).empty());
}

}  // namespace
}  // namespace emvtest
