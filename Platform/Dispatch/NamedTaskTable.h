// The closed list of operations that may be posted to a queue by name for
// one target class: "Timer_StartTimerWithMaxResendCount" -> the member
// function of that name. A class that takes named tasks writes its table once,
// as a function-local static returned by a static member:
//
//     const platform::NamedTaskTable<Foo>& Foo::namedTasks() {
//         static const platform::NamedTaskTable<Foo> table{
//             {"Timer_StopTimer", &Foo::Timer_StopTimer},
//             {"handleAnalyseByteStuffingData_C11:", &Foo::handleAnalyseByteStuffingData_C11},
//         };
//         return table;
//     }
//
// A member takes nothing or the task's data (`const platform::Value&`). A
// name that is not in the table is refused by the queue; nothing else is ever
// looked up. Immutable after construction, so any thread may read it.
#pragma once

#include "Platform/Dispatch/SchedulerError.h"
#include "Platform/Records/Value.h"

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

template <class T>
class NamedTaskTable {
public:
    using Plain = void (T::*)();
    using WithData = void (T::*)(const Value&);

    class Entry {
    public:
        Entry(std::string_view name, Plain member) : name_(name), member_(member) {}
        Entry(std::string_view name, WithData member) : name_(name), member_(member) {}

        const std::string& name() const { return name_; }
        bool hasMember() const {
            return std::visit([](auto m) { return m != nullptr; }, member_);
        }
        void invoke(T& target, const Value& data) const {
            if (auto m = std::get_if<Plain>(&member_))
                (target.**m)();
            else
                (target.*std::get<WithData>(member_))(data);
        }

    private:
        std::string name_;
        std::variant<Plain, WithData> member_;
    };

    // Throws SchedulerUsageError for an empty name, a name given twice or a
    // null member: the table is written once, by hand, and must be exact.
    NamedTaskTable(std::initializer_list<Entry> entries) : entries_(entries) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].name().empty()) throw SchedulerUsageError("named task table: empty name");
            if (!entries_[i].hasMember())
                throw SchedulerUsageError("named task table: \"" + entries_[i].name() + "\" has no member");
            for (std::size_t j = 0; j < i; ++j)
                if (entries_[j].name() == entries_[i].name())
                    throw SchedulerUsageError("named task table: \"" + entries_[i].name() + "\" given twice");
        }
    }

    const Entry* find(std::string_view name) const {
        for (const Entry& e : entries_)
            if (e.name() == name) return &e;
        return nullptr;
    }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<Entry> entries_;
};

// A class that takes named tasks: it has `static const NamedTaskTable<T>& namedTasks()`.
template <class T>
concept NamedTaskTarget = requires {
    { T::namedTasks() } -> std::same_as<const NamedTaskTable<T>&>;
};

}  // namespace platform
