// The store's decision on a file, and the migration of an older layout.
//
// An existing file is looked at through a read-only connection of its own
// (platform::SQLiteDatabase::openReadOnly) before the store's connection
// ever opens it, so a file the store refuses is never written: no journal
// mode, no layout version, no table or index, and nothing beside it. The
// store's connection then opens the file leaving its journal mode as found,
// decides again inside its first transaction, and turns write-ahead logging
// on only once that transaction has taken the file.
//
// Layouts (the file's user_version):
//   0  a new file: no table yet (a file holding the store's table without a
//      version is taken as layout 1);
//   1  the cardholder name and the postal code in the clear;
//   2  every column as the store writes it now.
// Every layout has the same columns.

#include "Trovix/Core/Persistence/TVXSQLitePersistenceService.h"

#include "Platform/Storage/SQLiteDatabase.h"
#include "Trovix/Core/Categories/TVXCipherException.h"
#include "Trovix/Core/Persistence/TVXCoreTransactionAttributes.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>

namespace trovix {

namespace {

using Attributes = TVXCoreTransactionAttributes;
using Type = Attributes::Type;
using platform::SQLiteValue;

constexpr const char* kTableName = "Transaction";
const std::string kTable = "\"Transaction\"";

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

const char* sqlType(Type type) {
    switch (type) {
        case Type::Text:
        case Type::Decimal: return "TEXT";
        case Type::CipherText:
        case Type::CipherDictionary:
        case Type::CipherArchive: return "BLOB";
        case Type::Date:
        case Type::Float: return "REAL";
        case Type::Integer16:
        case Type::Boolean: return "INTEGER";
    }
    return "BLOB";
}

// The table and its two indexes, built once from the fixed attribute list.
const std::string& createScript() {
    static const std::string script = [] {
        std::string s = "CREATE TABLE IF NOT EXISTS " + kTable + " (rowID INTEGER PRIMARY KEY";
        for (const auto& a : Attributes::all()) s += ", " + quoted(a.name) + " " + sqlType(a.type);
        s += ");"
             "CREATE UNIQUE INDEX IF NOT EXISTS \"TransactionInternalID\" ON " + kTable + " (\"internalID\");"
             "CREATE INDEX IF NOT EXISTS \"TransactionCreatedDate\" ON " + kTable + " (\"createdDate\", rowID);";
        return s;
    }();
    return script;
}

std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

TVXSQLitePersistenceService::FileVerdict TVXSQLitePersistenceService::inspectFile(const std::string& path) {
    FileVerdict verdict;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return verdict;  // a new store
        verdict.failure = kStoreNotOpenError;
        verdict.error = "store cannot be opened";
        verdict.info = "cannot inspect " + path;
        return verdict;
    }
    if (S_ISREG(st.st_mode) && st.st_size == 0) return verdict;  // a new store, made by an earlier open
    std::string error;
    auto file = platform::SQLiteDatabase::openReadOnly(path, &error);
    if (!file) {
        verdict.failure = kStoreNotOpenError;
        verdict.error = "store cannot be opened";
        verdict.info = error;
        return verdict;
    }
    verdict = checkLayout(*file, true);
    if (verdict.failure && file->needsWriter()) {
        // Only the store's own connection can make the recovery; it decides
        // on the file in full inside its first transaction.
        verdict = FileVerdict();
        verdict.undecided = true;
    }
    return verdict;
}

TVXSQLitePersistenceService::FileVerdict TVXSQLitePersistenceService::checkLayout(platform::SQLiteDatabase& db,
                                                                                     bool checkIntegrity) {
    FileVerdict verdict;
    auto refuse = [&](int failure, std::string error, std::string info) {
        verdict.failure = failure;
        verdict.error = std::move(error);
        verdict.info = std::move(info);
        return verdict;
    };
    // A statement that fails on a malformed file, or one that is no database
    // (cut short, garbage), is damage; any other failure is a read error.
    std::string error;
    auto failed = [&]() {
        return db.hasSeenDamage() ? refuse(kDamagedStoreError, "store is damaged", error)
                                  : refuse(kStoreNotOpenError, "store cannot be read", error);
    };

    if (checkIntegrity) {
        auto check = db.query("PRAGMA quick_check", {}, &error);
        if (!check) return failed();
        const auto* answer = check->rows.empty() ? nullptr : std::get_if<std::string>(&check->rows[0][0]);
        if (!answer || *answer != "ok") {
            std::string found;
            for (std::size_t r = 0; r < check->rows.size() && r < 3; ++r) {
                const auto* line = std::get_if<std::string>(&check->rows[r][0]);
                found += (found.empty() ? "" : "; ") + (line ? *line : std::string("?"));
            }
            return refuse(kDamagedStoreError, "store is damaged", found);
        }
    }

    auto version = db.query("PRAGMA user_version", {}, &error);
    if (!version || version->rows.empty()) return failed();
    const auto* number = std::get_if<std::int64_t>(&version->rows[0][0]);
    if (!number) return refuse(kStoreNotOpenError, "store is incompatible", "its layout version is no number");
    verdict.layout = *number;
    if (verdict.layout > kSchemaVersion) {
        return refuse(kStoreNotOpenError, "store was written by a newer version",
                      "layout " + std::to_string(verdict.layout));
    }
    if (verdict.layout < 0) {
        return refuse(kStoreNotOpenError, "store is incompatible", "layout " + std::to_string(verdict.layout));
    }

    // The store keeps one table; SQLite's own tables (sqlite_...) come with
    // any file. A table or view of anyone else means the file is not the
    // store's, and the store takes nothing of it.
    auto schema = db.query("SELECT type, name FROM sqlite_schema WHERE type IN ('table', 'view') ORDER BY name", {},
                           &error);
    if (!schema) return failed();
    std::vector<std::string> foreign;
    for (const auto& r : schema->rows) {
        const auto* name = std::get_if<std::string>(&r[1]);
        if (!name) continue;
        if (*name == kTableName) {
            verdict.hasTable = true;
        } else if (name->compare(0, 7, "sqlite_") != 0) {
            foreign.push_back(*name);
        }
    }
    if (!foreign.empty()) {
        return refuse(kStoreNotOpenError, "store is incompatible",
                      "the file holds tables that are not the store's: " + listed(foreign));
    }
    if (!verdict.hasTable) {
        // An older layout without a table is a file the store made and never
        // wrote into; the current layout always has its table.
        if (verdict.layout == kSchemaVersion) {
            return refuse(kStoreNotOpenError, "store is incompatible", "no table Transaction");
        }
        return verdict;
    }

    // Every column this store writes must be there.
    auto info = db.query("SELECT name FROM pragma_table_info('Transaction')", {}, &error);
    if (!info) return failed();
    std::set<std::string> present;
    for (const auto& r : info->rows) {
        if (const auto* name = std::get_if<std::string>(&r[0])) present.insert(*name);
    }
    std::vector<std::string> missing;
    for (const auto& a : Attributes::all()) {
        if (!present.count(a.name)) missing.emplace_back(a.name);
    }
    if (!missing.empty()) {
        return refuse(kStoreNotOpenError, "store is incompatible",
                      std::string(missing.size() == 1 ? "no column " : "no columns ") + listed(missing));
    }
    return verdict;
}

bool TVXSQLitePersistenceService::adopt(platform::SQLiteDatabase& db, FileVerdict* verdict) {
    const bool checkIntegrity = verdict->undecided;
    std::string error;
    const bool taken = db.transaction(
        [&](platform::SQLiteDatabase& d) {
            // Decided again on this connection, under its write lock, before
            // anything is written: another process may have changed the file
            // since it was inspected.
            *verdict = checkLayout(d, checkIntegrity);
            if (verdict->failure) return false;
            if (verdict->layout >= kSchemaVersion) return true;
            // A table without a layout version has the first layout's columns.
            const std::int64_t from = verdict->hasTable ? std::max<std::int64_t>(verdict->layout, 1) : kSchemaVersion;
            return d.executeScript(createScript(), &error) && migrate(d, from, &error) &&
                   d.executeScript("PRAGMA user_version = " + std::to_string(kSchemaVersion), &error);
        },
        &error);
    // Write-ahead logging is the file's mode only once the store has taken
    // the file; a file refused in the transaction keeps the mode it had.
    if (taken && db.useWriteAheadLog(&error)) return true;
    if (taken) {
        verdict->failure = db.hasSeenDamage() ? kDamagedStoreError : kStoreNotOpenError;
        verdict->error = db.hasSeenDamage() ? "store is damaged" : "store cannot be opened";
        verdict->info = error;
        return false;
    }
    if (!verdict->failure) {
        verdict->failure = db.hasSeenDamage() ? kDamagedStoreError : kStoreNotOpenError;
        verdict->error = db.hasSeenDamage() ? "store is damaged" : "store table cannot be made";
        verdict->info = error;
    }
    return false;
}

bool TVXSQLitePersistenceService::migrate(platform::SQLiteDatabase& db, std::int64_t layout, std::string* why) {
    if (layout < 1 || layout >= 2) return true;
    // Layout 1 kept the cardholder name and the postal code in the clear:
    // encipher them in place, as the store writes them now.
    for (const char* column : {Attributes::cardHolderName(), Attributes::postalCode()}) {
        const std::string name = quoted(column);
        auto clear = db.query("SELECT rowID, " + name + " FROM " + kTable + " WHERE typeof(" + name + ") = 'text'", {},
                              why);
        if (!clear) return false;
        for (const auto& r : clear->rows) {
            const auto* rowID = std::get_if<std::int64_t>(&r[0]);
            const auto* text = std::get_if<std::string>(&r[1]);
            if (!rowID || !text) continue;
            SQLiteValue sealed;
            try {
                if (auto data = TVXUtilities::encryptStringToData(*text)) sealed = std::move(*data);
            } catch (const TVXCipherException& e) {
                if (why) *why = std::string("cannot encipher ") + column + ": " + e.name();
                return false;
            }
            if (!db.execute("UPDATE " + kTable + " SET " + name + " = ? WHERE rowID = ?", {sealed, *rowID}, why)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace trovix
