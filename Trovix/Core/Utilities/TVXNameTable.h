// The fixed name-to-number table behind each companion class of an SDK
// enumeration (TVXTransactionStatuses and the others): built once from the
// enumeration's names, then only read, from any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace trovix {

template <class E>
class TVXNameTable {
    static_assert(std::is_enum_v<E> && std::is_unsigned_v<std::underlying_type_t<E>>,
                  "SDK enumerations are unsigned");

public:
    using Map = std::map<std::string, std::uint64_t>;

    TVXNameTable(std::initializer_list<std::pair<const char*, E>> entries) {
        for (const auto& [name, value] : entries) {
            byName_.emplace(name, static_cast<std::uint64_t>(value));
            byNumber_.emplace(static_cast<std::uint64_t>(value), name);
        }
    }

    const Map& table() const { return byName_; }

    // The number of `name`; 0 for an unknown name or none.
    E enumValue(const std::optional<std::string>& name) const {
        if (!name) return E{};
        auto it = byName_.find(*name);
        return it == byName_.end() ? E{} : static_cast<E>(it->second);
    }

    // The name of `value`; nothing when no name has it.
    std::optional<std::string> valueOf(E value) const {
        auto it = byNumber_.find(static_cast<std::uint64_t>(value));
        if (it == byNumber_.end()) return std::nullopt;
        return it->second;
    }

private:
    Map byName_;
    std::map<std::uint64_t, std::string> byNumber_;
};

// The two look-ups every companion class offers as class operations, over the
// table the companion builds in its private `names()` (which names this
// class a friend):
//
//   class TVXThings : public TVXNameTableLookups<TVXThings, TVXThing> {
//       friend TVXNameTableLookups<TVXThings, TVXThing>;
//       static const TVXNameTable<TVXThing>& names();
//   };
template <class Companion, class E>
class TVXNameTableLookups {
public:
    // The number of a name; 0 for an unknown name or none.
    static E enumValue(const std::optional<std::string>& name) { return Companion::names().enumValue(name); }
    // The name of a number; nothing when no name has it.
    static std::optional<std::string> valueOf(E value) { return Companion::names().valueOf(value); }
};

}  // namespace trovix
