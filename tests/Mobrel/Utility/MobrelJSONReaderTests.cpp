// The strict reader's kinds and the four date forms, read through records.
#include "Mobrel/DataObjects/MobrelLogin.h"
#include "Mobrel/DataObjects/MobrelSampleModelObject.h"
#include "Mobrel/Utility/MobrelDateCoding.h"

#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

namespace mobrel {
namespace {

using simulators::SimulatedPlatformObject;
using Kind = MobrelDecodingError::Kind;

// The expected texts and seconds below count on the device zone being Berlin when each test
// starts.
class MobrelJSONReaderTest : public testing::PinnedDeviceTest {};

// Integers: whole numbers within signed 64 bits, 15 and 15.0 alike; no fraction, boolean or text.
TEST_F(MobrelJSONReaderTest, Integer_Kinds_ReadOrFail) {
    // Exactly one of value and failure is set in each row, and failure decides which branch of the
    // loop runs. Whole numbers written without a fraction reach both ends of the signed 64-bit
    // range. Those written with a fraction stop earlier: 9007199254740992.0, which is 2^53, is
    // read, while 9007199254740994.0 is dataCorrupted although a double holds it exactly. A number
    // out of range is dataCorrupted; a fraction such as 15.5 or a value of another kind is
    // typeMismatch.
    struct Case {
        const char* json;
        std::optional<std::int64_t> value;
        std::optional<Kind> failure;
    };
    const Case cases[] = {
        {"15", 15, {}},
        {"15.0", 15, {}},
        {"1.5e1", 15, {}},
        {"-0", 0, {}},
        {"9223372036854775807", INT64_MAX, {}},
        {"-9223372036854775808", INT64_MIN, {}},
        {"9223372036854775808", {}, Kind::dataCorrupted},
        {"-9223372036854775809", {}, Kind::dataCorrupted},
        {"1e19", {}, Kind::dataCorrupted},
        {"9007199254740992.0", 9007199254740992, {}},
        {"9007199254740994.0", {}, Kind::dataCorrupted},
        {"15.5", {}, Kind::typeMismatch},
        {"true", {}, Kind::typeMismatch},
        {"\"15\"", {}, Kind::typeMismatch},
        {"[15]", {}, Kind::typeMismatch},
        {"{}", {}, Kind::typeMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The case text goes into the record as bare JSON, so the quotes inside "\"15\"" are what
        // make that value a string.
        const auto decoded = decode<MobrelLogin>(SimulatedPlatformObject::login("L1").raw("roles", c.json).json());
        if (c.failure) {
            ASSERT_TRUE(decoded.error);
            EXPECT_EQ(decoded.error->kind(), *c.failure);
            // The path ends at the field itself, even for [15], where the fault is the array and
            // not its element.
            EXPECT_EQ(decoded.error->context().codingPath, (std::vector{MobrelCodingKey::named("roles")}));
        } else {
            ASSERT_TRUE(decoded.value);
            EXPECT_EQ(decoded.value->roles(), c.value);
        }
    }
}

// Dates by the four forms in order, the local ones in the device's zone; anything else fails the record.
TEST_F(MobrelJSONReaderTest, Date_FourForms_ReadOrInvalid) {
    // A null failure marks a row that must be read. Forms with an offset are absolute:
    // 16:05:09.5+02:00 is 14:05:09.5 UTC, hence 1559397909.5. The forms with a blank are local: 30
    // February rolls over to 2 March, and 10:00 in Berlin in winter is 09:00 UTC, hence
    // 1551517200.
    struct Case {
        const char* json;
        std::optional<double> seconds;
        const char* failure;  // the description, when it fails
    };
    const Case cases[] = {
        {"\"2019-06-01T14:05:09.123Z\"", 1559397909.123, nullptr},
        {"\"2019-06-01T16:05:09.5+02:00\"", 1559397909.5, nullptr},
        {"\"2019-06-01T14:05:09Z\"", 1559397909.0, nullptr},
        {"\"2019-06-01 14:05:09.1230\"", testing::berlinSummer(1559397909.123), nullptr},
        {"\"2019-06-01 14:05:09\"", testing::berlinSummer(1559397909.0), nullptr},
        {"\"2019-02-30 10:00:00\"", 1551517200.0, nullptr},  // lenient: 2 March, 10:00 in Berlin in winter
        {"\"2019-06-01T14:05:09\"", {}, "Invalid date: 2019-06-01T14:05:09"},
        {"\"junk\"", {}, "Invalid date: junk"},
        {"\"\"", {}, "Invalid date: "},
        {"1559397909", {}, "Expected to decode String but found a number instead."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Only the created field varies, so a failure can come from nothing but the date. A date
        // that cannot be read leaves no record at all, rather than a record with an empty date.
        const auto decoded = decode<MobrelSampleModelObject>(
            SimulatedPlatformObject().text("creator", "c").text("modifier", "m").raw("created", c.json).json());
        if (c.failure) {
            EXPECT_FALSE(decoded.value);
            ASSERT_TRUE(decoded.error);
            EXPECT_EQ(decoded.error->context().debugDescription, c.failure);
            EXPECT_EQ(decoded.error->context().codingPath, (std::vector{MobrelCodingKey::named("created")}));
        } else {
            ASSERT_TRUE(decoded.value);
            // created() is itself optional, so it is checked before it is dereferenced below.
            ASSERT_TRUE(decoded.value->created());
            // Doubles of this size lie about 2.4e-7 apart, so an exact comparison could fail on
            // the last bit of the fraction; 1e-6 still tells the milliseconds apart.
            EXPECT_NEAR(decoded.value->created()->timeIntervalSince1970(), *c.seconds, 1e-6);
        }
    }
}

// The writer's date form follows the device's zone at the time of writing.
TEST_F(MobrelJSONReaderTest, UploadFormatter_DeviceZone_FourFractionDigits) {
    // 1559397909.123 is 14:05:09.123 UTC, which is 16:05 in Berlin in summer; the fraction is
    // padded to four digits.
    EXPECT_EQ(MobrelDateCoding::uploadFormatter().stringFromDate(platform::Date(1559397909.123)),
              "2019-06-01 16:05:09.1230");
    // The formatter is asked for again after the change of zone. The same instant must now be
    // written two hours earlier, which a formatter kept with the Berlin zone would not do.
    platform::TimeZone::setDeviceTimeZone(platform::TimeZone::utc());
    EXPECT_EQ(MobrelDateCoding::uploadFormatter().stringFromDate(platform::Date(1559397909.123)),
              "2019-06-01 14:05:09.1230");
}

// Report lines of each kind, path included, as the console shows them.
TEST_F(MobrelJSONReaderTest, ReportLines_EachKind_PrefixDescriptionPath) {
    // A name and an index are both in the path, because the report prints them differently: the
    // index appears as "Index 3".
    const MobrelDecodingError::Context context{
        {MobrelCodingKey::named("response"), MobrelCodingKey::index(3)}, "D.", std::nullopt};
    const std::vector<std::string> path{"DecodingError.Context: codingPath:", "  [0] = response", "  [1] = Index 3"};
    // The head is taken by value, so the path lines are appended to a copy and each expectation
    // starts afresh.
    const auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), path.begin(), path.end());
        return head;
    };
    // The expected type "Int" does not appear in the lines of a type mismatch. The line after the
    // description holds the underlying error, or "nil" when there is none; the other kinds here
    // have no such line.
    EXPECT_EQ(MobrelDecodingError::typeMismatch("Int", context).reportLines(),
              with({"MobrelFramework: DecodingError.typeMismatch: D.", "nil"}));
    // The shared context stays without an underlying error for the checks that follow, so the
    // cause is set on a copy.
    auto underlying = context;
    underlying.underlyingError = "cause";
    EXPECT_EQ(MobrelDecodingError::typeMismatch("Int", underlying).reportLines(),
              with({"MobrelFramework: DecodingError.typeMismatch: D.", "cause"}));
    EXPECT_EQ(MobrelDecodingError::valueNotFound("String", context).reportLines(),
              with({"MobrelFramework: DecodingError.valueNotFound: No value was found for String, D."}));
    EXPECT_EQ(MobrelDecodingError::keyNotFound("creator", context).reportLines(),
              with({"MobrelFramework: DecodingError.keyNotFound: creator was not found, D."}));
    EXPECT_EQ(MobrelDecodingError::dataCorrupted(context).reportLines(),
              with({"MobrelFramework: DecodingError.dataCorrupted: D."}));
    // The console must hold this one report and nothing more, which also shows that the
    // reportLines() calls above only build text and print nothing.
    MobrelDecodingError::dataCorrupted(context).report();
    EXPECT_EQ(console->lines(), with({"MobrelFramework: DecodingError.dataCorrupted: D."}));
}

}  // namespace
}  // namespace mobrel
