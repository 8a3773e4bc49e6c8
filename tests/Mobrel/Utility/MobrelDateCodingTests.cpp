// The platform's date reads give what the formatters of their forms give,
// whether a text is read directly or by a formatter.
#include "Mobrel/Utility/MobrelDateCoding.h"

#include "tests/Mobrel/MobrelTestSupport.h"

namespace mobrel {
namespace {

class MobrelDateCodingTest : public testing::PinnedDeviceTest {};

platform::DateFormatter formatterOf(const char* pattern, bool internet, bool lenient) {
    platform::DateFormatter formatter;
    if (internet) {
        formatter.setLocale(platform::Locale::posixLocale());
        formatter.setCalendar(platform::Calendar::calendarWithIdentifier("gregorian", platform::Locale::posixLocale(),
                                                                         platform::TimeZone::utc()));
        formatter.setTimeZone(platform::TimeZone::utc());
    }
    formatter.setDateFormat(pattern);
    formatter.setLenient(lenient);
    return formatter;
}

// The four formatters tried in order, made in the device's settings of now.
std::optional<platform::Date> formatterChain(std::string_view text) {
    platform::DateFormatter chain[] = {
        formatterOf("yyyy-MM-dd'T'HH:mm:ss.SSSXXXXX", true, false),
        formatterOf("yyyy-MM-dd'T'HH:mm:ssXXXXX", true, false),
        formatterOf(MobrelDateCoding::kDateWithFSPattern, false, true),
        formatterOf(MobrelDateCoding::kDateNoFSPattern, false, true),
    };
    for (auto& formatter : chain)
        if (auto date = formatter.dateFromString(text)) return date;
    return std::nullopt;
}

// Every form the platform sends, and texts near them, read as the four formatters read them.
TEST_F(MobrelDateCodingTest, CustomISO8601_PlatformForms_AsTheFormatterChain) {
    const char* const texts[] = {
        "2019-06-01T14:05:09.123Z",     "2019-04-02T08:30:00.250Z",  "2019-06-01T16:05:09.5+02:00",
        "2019-06-01T14:05:09.1239-07:00", "2019-04-03T09:45:10Z",    "2019-06-01T14:05:10+05:30",
        "2019-06-01 14:06:10.5000",     "2019-01-15 08:00:00.1",     "2019-06-01 14:06:10",
        "2019-12-31 23:59:59.999",      "2024-03-31 02:30:00",       "2024-10-27 02:30:00.5000",
        "2019-02-30 10:00:00",          "2019-6-1 4:5:9",            "2019-06-01T14:05:09",
        "2019-06-01T14:05:09.5",        "2019-06-01 14:05:09Z",      "2019-06-01T14:05:09+0200",
        "2019-06-01",                   "junk",                      "",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MobrelDateCoding::customISO8601(text), formatterChain(text));
    }
}

// A record's plain date and a batch's day read as a strict formatter made now
// reads them, in the device's zone and locale of the moment.
TEST_F(MobrelDateCodingTest, RecordDate_PlainAndDayForms_AsAFormatterMadeNow) {
    struct Case {
        const char* text;
        const char* pattern;
    };
    const Case cases[] = {
        {"2019-05-01 13:45:00", MobrelDateCoding::kDateNoFSPattern},
        {"2019-06-01", MobrelDateCoding::kDayPattern},
        {"2024-03-31 02:30:00", MobrelDateCoding::kDateNoFSPattern},  // the skipped hour
        {"2024-03-31", MobrelDateCoding::kDayPattern},
        {"2019-02-30 10:00:00", MobrelDateCoding::kDateNoFSPattern},
        {"2019-06-01 13:45:00.5", MobrelDateCoding::kDateNoFSPattern},
        {"2019-06-01 13:45:00", MobrelDateCoding::kDayPattern},
        {"2019-06-01", MobrelDateCoding::kDateNoFSPattern},
        {"2019-06-01T13:45:00Z", MobrelDateCoding::kDateNoFSPattern},
    };
    const auto expectAsFormatter = [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
            EXPECT_EQ(MobrelDateCoding::recordDate(c.text, c.pattern), formatterOf(c.pattern, false, false).dateFromString(c.text));
        }
    };
    expectAsFormatter();
    // The zone and the locale are those of the moment of the read.
    platform::TimeZone::setDeviceTimeZone(platform::TimeZone::timeZoneWithName("America/New_York"));
    expectAsFormatter();
    platform::Locale::setCurrentLocale(platform::Locale("th_TH"));  // Buddhist years
    expectAsFormatter();
    EXPECT_LT(MobrelDateCoding::recordDate("2019-06-01", MobrelDateCoding::kDayPattern)->timeIntervalSince1970(), 0);
}

}  // namespace
}  // namespace mobrel
