// The console journal: five lines per entry on the standard output (the
// platform console), a heading naming the source and the time, then the
// message:
//
//     (empty line)
//      *** <source description> At- <short date and time>:
//     <message>
//     ---
//     (empty line)
//
// The source's description is what its `description()` gives (a text source
// is its own description); a source without one shows "---". The date and
// time use the short date and short time styles of the current locale, in the
// device's time zone. Messages must already be safe to show (no keys or card
// data).
//
// One instance, made on first use and kept until the process ends. Any
// thread; the five lines of one entry are written together.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace mobrel {

class MobrelJournal {
public:
    static MobrelJournal& sharedInstance();

    template <class Source>
    void logToConsole(const Source& inSource, std::string_view inMessage) const {
        writeEntry(describe(inSource), inMessage);
    }

    // The entry with a given description (absent: "---").
    void writeEntry(const std::optional<std::string>& description, std::string_view message) const;

private:
    MobrelJournal() = default;

    template <class Source>
    static std::optional<std::string> describe(const Source& source) {
        if constexpr (std::convertible_to<const Source&, std::string_view>) {
            return std::string(std::string_view(source));
        } else if constexpr (requires { { source.description() } -> std::convertible_to<std::string>; }) {
            return std::string(source.description());
        } else if constexpr (requires { source.get(); *source; }) {
            // A shared or plain pointer: the object it points to, if any.
            if (!source) return std::nullopt;
            return describe(*source);
        } else if constexpr (std::is_pointer_v<Source>) {
            if (!source) return std::nullopt;
            return describe(*source);
        } else {
            return std::nullopt;
        }
    }
};

}  // namespace mobrel
