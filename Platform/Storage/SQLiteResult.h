// The rows of one query, with the names of its result columns. Plain value
// type, filled by SQLiteDatabase.
#pragma once

#include "Platform/Storage/SQLiteValue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct SQLiteResult {
    std::vector<std::string> columnNames;
    std::vector<std::vector<SQLiteValue>> rows;

    bool empty() const { return rows.empty(); }
    // The position of a result column; nothing when the query has none of
    // that name.
    std::optional<std::size_t> columnIndex(const std::string& name) const {
        for (std::size_t i = 0; i < columnNames.size(); ++i) {
            if (columnNames[i] == name) return i;
        }
        return std::nullopt;
    }
};

}  // namespace platform
