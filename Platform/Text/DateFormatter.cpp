/*
 * Writes and reads dates through one ICU formatter that is built on demand from the settings kept
 * in Impl. Setters store a value and mark or drop what it made stale; stringFromDate and
 * dateFromString then go through format(), which builds the ICU object or brings the kept one up
 * to date. A new pattern or zone is applied in place, a new locale or calendar discards the
 * object, and leniency is passed straight to a kept one. While styles are in use, the pattern is
 * derived from them and recomputed whenever a style, the locale or the calendar changes.
 */
#include "Platform/Text/DateFormatter.h"

#include "Platform/Text/IcuSupport.h"

#include <unicode/datefmt.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>

namespace platform {

using namespace icusupport;

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style) {
    switch (style) {
        case DateFormatter::Style::None: return icu::DateFormat::kNone;
        case DateFormatter::Style::Short: return icu::DateFormat::kShort;
        case DateFormatter::Style::Medium: return icu::DateFormat::kMedium;
        case DateFormatter::Style::Long: return icu::DateFormat::kLong;
        case DateFormatter::Style::Full: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

}  // namespace

struct DateFormatter::Impl {
    std::string pattern;
    bool usesStyles = false;
    Style dateStyle = Style::None;
    Style timeStyle = Style::None;
    Locale locale = Locale::currentLocale();
    TimeZone zone = TimeZone::deviceTimeZone();
    std::string calendarIdentifier;
    bool lenient = false;

    // Built on first use and kept while only the pattern or the zone change.
    std::unique_ptr<icu::SimpleDateFormat> icuFormat;
    // These flags matter only while icuFormat exists, because a fresh build reads the current
    // pattern and zone anyway.
    bool patternChanged = false;
    bool zoneChanged = false;

    // An empty calendarIdentifier leaves the locale's own choice, including a calendar keyword
    // already in its identifier. The style pattern and the formatter both use this locale, so they
    // agree on the calendar system.
    icu::Locale fullLocale() const {
        icu::Locale result = icuLocale(locale);
        if (!calendarIdentifier.empty()) {
            UErrorCode status = U_ZERO_ERROR;
            result.setKeywordValue("calendar", calendarIdentifier.c_str(), status);
        }
        return result;
    }

    // Callers must store the new style, locale or calendar first, since this reads them. A pattern
    // set by hand is left alone. Clearing up front means that two None styles leave an empty
    // pattern, for which both conversions return nothing.
    void updateStylePattern() {
        if (!usesStyles) return;
        pattern.clear();
        if (dateStyle == Style::None && timeStyle == Style::None) return;
        std::unique_ptr<icu::DateFormat> styled(
            icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), fullLocale()));
        if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(styled.get())) {
            icu::UnicodeString text;
            simple->toPattern(text);
            pattern = utf8(text);
        }
    }

    // Nullptr when ICU cannot build a formatter for the settings.
    icu::SimpleDateFormat* format() {
        // A failed build leaves icuFormat null, so the next call tries again with the settings of
        // that time.
        if (!icuFormat) {
            UErrorCode status = U_ZERO_ERROR;
            auto made = std::make_unique<icu::SimpleDateFormat>(unicode(pattern), fullLocale(), status);
            if (U_FAILURE(status)) return nullptr;
            // The ICU formatter takes ownership of the raw pointer that createZone returns.
            made->adoptTimeZone(createZone(zone));
            made->setLenient(lenient);
            icuFormat = std::move(made);
        } else {
            if (patternChanged) icuFormat->applyPattern(unicode(pattern));
            if (zoneChanged) icuFormat->adoptTimeZone(createZone(zone));
        }
        patternChanged = zoneChanged = false;
        return icuFormat.get();
    }

    // For changes of locale or calendar, which the ICU object takes in at construction; the next
    // format() call builds a new one.
    void rebuild() {
        icuFormat.reset();
        patternChanged = zoneChanged = false;
    }
};

DateFormatter::DateFormatter() : impl_(std::make_unique<Impl>()) {}
DateFormatter::~DateFormatter() = default;
// Moving takes the Impl away, so a moved-from formatter may only be destroyed or assigned to.
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

const std::string& DateFormatter::dateFormat() const { return impl_->pattern; }

void DateFormatter::setDateFormat(const std::string& pattern) {
    // Cleared before the early return: setting the very pattern that a style produced still pins
    // it, and later locale changes leave it alone.
    impl_->usesStyles = false;
    if (pattern == impl_->pattern) return;
    impl_->pattern = pattern;
    impl_->patternChanged = true;
}

DateFormatter::Style DateFormatter::dateStyle() const { return impl_->dateStyle; }
DateFormatter::Style DateFormatter::timeStyle() const { return impl_->timeStyle; }

void DateFormatter::setDateStyle(Style style) {
    impl_->dateStyle = style;
    impl_->usesStyles = true;
    impl_->updateStylePattern();
    impl_->patternChanged = true;
}

void DateFormatter::setTimeStyle(Style style) {
    impl_->timeStyle = style;
    impl_->usesStyles = true;
    impl_->updateStylePattern();
    impl_->patternChanged = true;
}

const Locale& DateFormatter::locale() const { return impl_->locale; }

void DateFormatter::setLocale(const Locale& locale) {
    if (locale == impl_->locale) return;
    impl_->locale = locale;
    impl_->updateStylePattern();
    impl_->rebuild();
}

const TimeZone& DateFormatter::timeZone() const { return impl_->zone; }

void DateFormatter::setTimeZone(const TimeZone& zone) {
    if (zone == impl_->zone) return;
    impl_->zone = zone;
    impl_->zoneChanged = true;
}

const std::string& DateFormatter::calendarIdentifier() const { return impl_->calendarIdentifier; }

void DateFormatter::setCalendar(const Calendar& calendar) {
    if (calendar.calendarIdentifier() == impl_->calendarIdentifier) return;
    impl_->calendarIdentifier = calendar.calendarIdentifier();
    impl_->updateStylePattern();
    impl_->rebuild();
}

bool DateFormatter::isLenient() const { return impl_->lenient; }

void DateFormatter::setLenient(bool lenient) {
    if (lenient == impl_->lenient) return;
    impl_->lenient = lenient;
    // format() keeps no flag for leniency, so an existing object has to be told here.
    if (impl_->icuFormat) impl_->icuFormat->setLenient(lenient);
}

std::string DateFormatter::stringFromDate(const Date& date) {
    const auto at = toUDate(date);
    if (!at || impl_->pattern.empty()) return {};
    icu::SimpleDateFormat* format = impl_->format();
    if (!format) return {};
    icu::UnicodeString text;
    format->format(*at, text);
    return utf8(text);
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) {
    if (text.empty() || impl_->pattern.empty()) return std::nullopt;
    icu::SimpleDateFormat* format = impl_->format();
    if (!format) return std::nullopt;
    const icu::UnicodeString input = unicode(text);
    // ICU advances the position past what it read: with "yyyy-MM-dd", "2019-06-01x" stops at 10
    // while the length is 11, so the text is refused.
    icu::ParsePosition position(0);
    const UDate parsed = format->parse(input, position);
    // The whole text must be read: a pattern that fits only its start does not fit.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return fromUDate(parsed);
}

}  // namespace platform
