/*
 * Prints journal entries to the console through one shared instance. The heading is built before
 * the lock is taken, so only the output itself holds other threads up.
 */
#include "Mobrel/Utility/MobrelJournal.h"

#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Text/Date.h"
#include "Platform/Text/DateFormatter.h"

#include <mutex>

namespace mobrel {

MobrelJournal& MobrelJournal::sharedInstance() {
    // Initialised once on the first call, even when several threads arrive together.
    static MobrelJournal instance;
    return instance;
}

void MobrelJournal::writeEntry(const std::optional<std::string>& description, std::string_view message) const {
    // A formatter of its own for each entry, so that it follows the current
    // locale and zone.
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatter::Style::Short);
    formatter.setTimeStyle(platform::DateFormatter::Style::Short);
    const std::string heading =
        " *** " + description.value_or("---") + " At- " + formatter.stringFromDate(platform::Date::now()) + ":";
    // One mutex serves all calls; without it the lines of two entries could interleave.
    static std::mutex entryMutex;
    std::lock_guard lock(entryMutex);
    platform::ConsoleOutput::writeLine("");
    platform::ConsoleOutput::writeLine(heading);
    platform::ConsoleOutput::writeLine(message);
    platform::ConsoleOutput::writeLine("--- ");
    platform::ConsoleOutput::writeLine("");
}

}  // namespace mobrel
