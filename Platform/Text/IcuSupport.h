// Conversions between our types and ICU's, shared by the .cpp files that work
// with ICU (the date layer, the SDK's text helpers). Internal: it brings in ICU
// headers, so no public header may include it.
#pragma once

#include "Platform/Text/Date.h"
#include "Platform/Text/Locale.h"
#include "Platform/Text/TimeZone.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::icusupport {

inline icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

inline std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

inline icu::Locale icuLocale(const Locale& locale) {
    return icu::Locale::createFromName(locale.localeIdentifier().c_str());
}

inline icu::TimeZone* createZone(const TimeZone& zone) {
    return icu::TimeZone::createTimeZone(unicode(zone.name()));
}

// ICU counts milliseconds. Dates are doubles of seconds, so 1714572202.517 s
// is 1714572202516.9998 ms; rounding to whole microseconds first keeps the
// millisecond a text shows the one the date was made with. Empty for a date
// that is not a finite number.
inline std::optional<UDate> toUDate(const Date& date) {
    const double seconds = date.timeIntervalSince1970();
    if (!std::isfinite(seconds)) return std::nullopt;
    return std::floor(std::round(seconds * 1e6) / 1000.0);
}

inline Date fromUDate(UDate milliseconds) { return Date(milliseconds / 1000.0); }

}  // namespace platform::icusupport
