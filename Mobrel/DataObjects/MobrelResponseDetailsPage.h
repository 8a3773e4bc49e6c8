// The paging of a platform answer: {"current": n, "last": n}, both optional.
// Shared by whoever keeps the answer's details; main thread.
#pragma once

#include "Mobrel/Utility/MobrelJSONReader.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace mobrel {

class MobrelResponseDetailsPage {
public:
    MobrelResponseDetailsPage() = default;

    // The number of the page in this answer.
    const std::optional<std::int64_t>& current() const { return current_; }
    void setCurrent(std::optional<std::int64_t> current) { current_ = current; }
    // The number of the last page.
    const std::optional<std::int64_t>& last() const { return last_; }
    void setLast(std::optional<std::int64_t> last) { last_ = last; }

    // Null when the value is no object or a member has another kind (the
    // reader keeps the failure).
    static std::shared_ptr<MobrelResponseDetailsPage> initFrom(const MobrelJSONReader::Value& decoder);

private:
    std::optional<std::int64_t> current_;
    std::optional<std::int64_t> last_;
};

}  // namespace mobrel
