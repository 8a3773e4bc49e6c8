/*
 * Keeps transactions in one SQLite table, as a row of searchable columns plus an enciphered
 * archive of the whole transaction. A write passes ready(), is mapped onto a row and turned into
 * cells by columnValue(), and is then inserted or updated and read back inside one database
 * transaction. A read runs the other way: rowFrom() rebuilds the row from its cells, and
 * restored() makes the transaction from its archive. Statements, bound cells and result cells all
 * follow the order of Attributes::all(), so they must change together. The open database is shared
 * state guarded by openMutex_, and a store password must be set before any read, write or delete.
 */
#include "Trovix/Core/Persistence/TVXSQLitePersistenceService.h"

#include "Platform/Storage/AppDirectories.h"
#include "Platform/Text/Date.h"
#include "Platform/Logging/Log.h"
#include "Platform/Storage/SQLiteDatabase.h"
#include "Trovix/Core/Categories/TVXCipherException.h"
#include "Trovix/Core/Persistence/TVXCipherDictionaryTransformer.h"
#include "Trovix/Core/Persistence/TVXCoreTransaction.h"
#include "Trovix/Core/Persistence/TVXCoreTransactionAttributes.h"
#include "Trovix/Core/Persistence/TVXObjectMapperService.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"

namespace trovix {

namespace {

using Attributes = TVXCoreTransactionAttributes;
using Type = Attributes::Type;
using platform::SQLiteValue;

// Does not escape a quote inside the name, so it suits only names from the fixed attribute list,
// not outside text.
std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// TRANSACTION is an SQL keyword, so the table name parses only while it is quoted.
const std::string kTable = "\"Transaction\"";

// The statements, built once from the fixed attribute list: no value ever
// becomes part of SQL text.
struct Statements {
    // rowFrom() relies on this order: rowID is cell 0 and attribute i is cell i + 1.
    std::string columns;  // rowID and every attribute, in attribute order
    std::string insert;
    std::string update;
    std::string selectByID;
    std::string selectAll;
    std::string deleteByID;
    std::string lookUpRow;

    // One pass over the attributes builds the column list, the insert marks and the update
    // assignments, so the n-th mark of the insert belongs to the n-th attribute. The update
    // differs: it has no mark for createdDate and one more at the end for rowID.
    Statements() {
        columns = "rowID";
        std::string names;
        std::string marks;
        std::string assignments;
        for (const auto& a : Attributes::all()) {
            const std::string column = quoted(a.name);
            columns += ", " + column;
            names += (names.empty() ? "" : ", ") + column;
            // An enciphered text is never empty, so an empty blob given for
            // one stands for "now empty" and is stored as null.
            const bool clearable = a.type == Type::CipherText;
            // A new row has no older value to keep, so both a null and an empty blob end as null
            // here.
            marks += std::string(marks.empty() ? "" : ", ") + (clearable ? "NULLIF(?, X'')" : "?");
            // The column is already in the select and insert lists at this point; leaving it out
            // of the assignments alone means an update cannot change the date a row was created.
            if (std::string(a.name) == Attributes::createdDate()) continue;
            if (std::string(a.name) == Attributes::modifiedDate()) {
                // No COALESCE, unlike the other columns: each update must bind a real date here,
                // since a null would wipe the stored one.
                assignments += (assignments.empty() ? "" : ", ") + column + " = ?";
            } else if (clearable) {
                // Three outcomes for one mark. Null: COALESCE picks the stored column, which
                // stays. Empty blob: COALESCE picks X'' and NULLIF turns it into null, which
                // clears the column. Any other blob replaces what was stored.
                assignments += (assignments.empty() ? "" : ", ") + column + " = NULLIF(COALESCE(?, " + column + "), X'')";
            } else {
                // A value not given (null) leaves the stored column as it is.
                assignments += (assignments.empty() ? "" : ", ") + column + " = COALESCE(?, " + column + ")";
            }
        }
        insert = "INSERT INTO " + kTable + " (" + names + ") VALUES (" + marks + ")";
        // rowID is the last mark, so its value must be bound after those of all the assignments.
        update = "UPDATE " + kTable + " SET " + assignments + " WHERE rowID = ?";
        selectByID = "SELECT " + columns + " FROM " + kTable + " WHERE \"internalID\" = ? LIMIT 1";
        // Oldest first, with rowID settling the order of rows that share a date. The limit
        // therefore counts from the oldest row.
        selectAll = "SELECT " + columns + " FROM " + kTable + " ORDER BY \"createdDate\" ASC, rowID ASC LIMIT ?";
        deleteByID = "DELETE FROM " + kTable + " WHERE \"internalID\" = ?";
        lookUpRow = "SELECT rowID FROM " + kTable + " WHERE \"internalID\" = ? LIMIT 1";
    }
};

const Statements& statements() {
    // A function-local static is built on first use, and C++ guarantees that threads arriving
    // together build it once.
    static const Statements s;
    return s;
}

TVXSQLitePersistenceService::Error makeError(int code, const std::string& message) {
    return std::make_shared<TVXMeaningfulError>(platform::Value(TVXSQLitePersistenceService::kErrorSource), code,
                                                message, std::nullopt);
}

// The function field of the store's log lines: "-[TVXPersistenceService operation]".
platform::LogSource storeMethod(const char* operation,
                                platform::SourceLocation location = platform::SourceLocation::current()) {
    return platform::LogSource::method("TVXPersistenceService", operation, location);
}

// A failure goes to the caller's out-parameter, or to the log when there is none.
void report(TVXSQLitePersistenceService::Error* error, int code, const std::string& message,
            const platform::LogSource& source) {
    // The out-parameter is written only on failure and is not reset on success, so a caller that
    // tests it must pass one that starts out empty. A failure handed to the caller is not logged
    // here as well.
    if (error) {
        *error = makeError(code, message);
    } else {
        platform::logError("store: " + message, source);
    }
}

// The stored form of one attribute of the row; nothing (with `why` set) when
// it cannot be enciphered.
std::optional<SQLiteValue> columnValue(const TVXCoreTransaction& row, const Attributes::Attribute& a,
                                       std::string* why) {
    // Two kinds of "nothing" leave this function and must not be confused. An SQL null means the
    // row has no usable value, and an update then keeps the stored column. An empty optional means
    // enciphering failed, and upsert() gives up before it writes.
    const std::string name = a.name;
    if (a.type == Type::CipherArchive) {
        // The archive is already enciphered when mapTransaction() puts it on the row, so its bytes
        // are stored as they are.
        if (auto archive = row.transactionArchive()) return SQLiteValue(*archive);
        return SQLiteValue();
    }
    if (a.type == Type::CipherDictionary) {
        auto record = row.values().dictionary(name);
        if (!record) return SQLiteValue();
        // The whole record is sealed as one blob. A failure here stops the write, because storing
        // null instead would silently keep the older record on an update.
        auto sealed = TVXCipherDictionaryTransformer::transformedValue(record.value(), why);
        if (!sealed) return std::nullopt;
        return SQLiteValue(std::move(*sealed));
    }
    const platform::Value* v = row.values().get(name);
    if (!v || v->isNull()) return SQLiteValue();
    switch (a.type) {
        case Type::Text:
        case Type::Decimal:
            // Decimals travel as text, which keeps their digits exact; a floating-point column
            // could not hold 0.10 exactly. A value that is not text becomes null.
            if (auto t = v->ifText()) return SQLiteValue(*t);
            return SQLiteValue();
        case Type::CipherText: {
            auto t = v->ifText();
            if (!t) return SQLiteValue();
            // An empty text enciphers to nothing and empties the column.
            if (t->empty()) return SQLiteValue(platform::Bytes());
            try {
                // No data without an exception is stored as null, so an update keeps the old
                // column; only the exception stops the write.
                auto data = TVXUtilities::encryptStringToData(*t);
                return data ? SQLiteValue(std::move(*data)) : SQLiteValue();
            } catch (const TVXCipherException& e) {
                if (why) *why = "cannot encipher " + name + ": " + e.name();
                return std::nullopt;
            }
        }
        case Type::Date:
            // Dates are stored as seconds since 1970, the same form upsert() binds for the created
            // and modified dates, so the column sorts by time.
            if (auto d = v->ifDate()) return SQLiteValue(d->timeIntervalSince1970());
            return SQLiteValue();
        case Type::Integer16:
            if (auto s = v->toSigned()) return SQLiteValue(*s);
            return SQLiteValue();
        case Type::Boolean:
            // SQLite has no boolean kind, so true is stored as the integer 1 and false as 0.
            if (auto b = v->ifBool()) return SQLiteValue(std::int64_t{*b ? 1 : 0});
            return SQLiteValue();
        case Type::Float:
            if (auto d = v->toDouble()) return SQLiteValue(*d);
            return SQLiteValue();
        // Both kinds returned before the switch; they are listed so that the switch names each of
        // the attribute types.
        case Type::CipherArchive:
        case Type::CipherDictionary: break;
    }
    return SQLiteValue();
}

// The SQL kind of a cell, for error texts.
const char* kindOf(const SQLiteValue& cell) {
    // Depends on the order of the variant's alternatives: null, integer, real, text, data.
    // Reordering them would make the error texts name the wrong kind.
    switch (cell.index()) {
        case 0: return "null";
        case 1: return "an integer";
        case 2: return "a real";
        case 3: return "text";
        default: return "data";
    }
}

std::string wrongKind(const std::string& column, const SQLiteValue& cell, const char* expected) {
    return std::string("column ") + column + " holds " + kindOf(cell) + " where " + expected + " belongs";
}

// The kind of cell an attribute's column holds, besides null.
bool holdsKind(Type type, const SQLiteValue& cell, const char** expected) {
    // SQLite gives a kind to each cell, not strictly to the column, so a cell can hold something
    // other than its column declares. rowFrom() calls this before any std::get, which would throw
    // on the wrong alternative. Nulls are skipped before the call.
    switch (type) {
        case Type::Text:
        case Type::Decimal: *expected = "text"; return std::holds_alternative<std::string>(cell);
        case Type::CipherText:
        case Type::CipherDictionary:
        case Type::CipherArchive: *expected = "data"; return std::holds_alternative<platform::Bytes>(cell);
        case Type::Date:
        case Type::Float:
            *expected = "a number";
            // A whole number may come back as an integer, so both number kinds are accepted and
            // asDouble() evens them out: an integer 1700000000 becomes 1700000000.0.
            return std::holds_alternative<double>(cell) || std::holds_alternative<std::int64_t>(cell);
        case Type::Integer16:
        case Type::Boolean: *expected = "an integer"; return std::holds_alternative<std::int64_t>(cell);
    }
    *expected = "a value";
    return false;
}

double asDouble(const SQLiteValue& cell) {
    if (auto real = std::get_if<double>(&cell)) return *real;
    // std::get throws when the cell is neither number kind, so holdsKind() must have accepted the
    // cell first.
    return static_cast<double>(std::get<std::int64_t>(cell));
}

// Builds a row from one result row of `statements().columns`; nothing (with
// `why` set) when the row's own number is not an integer. A cell of another
// kind than its column's is a store error: logged with the row's
// identifier, and that column reads as empty; the rest of the row stands.
std::shared_ptr<TVXCoreTransaction> rowFrom(const std::vector<SQLiteValue>& cells, const platform::LogSource& source,
                                            std::string* why) {
    const auto& attributes = Attributes::all();
    // Guards the cells[i + 1] look-ups below: with 20 attributes, for example, a row must have 21
    // cells, the first being rowID.
    if (cells.size() != attributes.size() + 1) {
        if (why) *why = "the row has " + std::to_string(cells.size()) + " columns";
        return nullptr;
    }
    const auto* id = std::get_if<std::int64_t>(&cells[0]);
    if (!id) {
        if (why) *why = wrongKind("rowID", cells[0], "an integer");
        return nullptr;
    }
    auto row = std::make_shared<TVXCoreTransaction>();
    row->setObjectID(TVXCoreTransactionID(*id));
    std::vector<std::string> damage;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const auto& a = attributes[i];
        const SQLiteValue& cell = cells[i + 1];
        // A null cell leaves the attribute unset on the row, which is how an absent value reads
        // back.
        if (std::holds_alternative<std::monostate>(cell)) continue;
        const char* expected = nullptr;
        if (!holdsKind(a.type, cell, &expected)) {
            // Collected rather than logged at once, because the internalID that the log line needs
            // may stand in a later column.
            damage.push_back(wrongKind(a.name, cell, expected));
            continue;
        }
        switch (a.type) {
            case Type::Text:
            case Type::Decimal: row->setValueForKey(platform::Value(std::get<std::string>(cell)), a.name); break;
            case Type::CipherText:
                try {
                    // Deciphering happens while the row is read, so the row holds plain text for
                    // these columns. No result without an exception leaves the attribute unset and
                    // is not counted as damage.
                    auto plain = TVXUtilities::decryptDataToString(std::get<platform::Bytes>(cell));
                    if (plain) row->setValueForKey(platform::Value(*plain), a.name);
                } catch (const TVXCipherException& e) {
                    // A column that does not decipher under the store
                    // password reads as empty; the rest of the row stands.
                    damage.push_back(std::string("column ") + a.name + " does not decipher: " + e.name());
                }
                break;
            // Handed over still enciphered, as is the transaction archive below. Listing rows
            // therefore does not restore each transaction; that waits until row->transaction() is
            // called.
            case Type::CipherDictionary: row->setEncryptedSwipeArchive(std::get<platform::Bytes>(cell)); break;
            case Type::CipherArchive: row->setTransactionArchive(std::get<platform::Bytes>(cell)); break;
            case Type::Date: row->setValueForKey(platform::Value(platform::Date(asDouble(cell))), a.name); break;
            case Type::Float: row->setValueForKey(platform::Value(asDouble(cell)), a.name); break;
            case Type::Integer16:
                row->setValueForKey(platform::Value(static_cast<long long>(std::get<std::int64_t>(cell))), a.name);
                break;
            // Any integer other than 0 reads as true, though columnValue() writes only 0 and 1.
            case Type::Boolean: row->setValueForKey(platform::Value(std::get<std::int64_t>(cell) != 0), a.name); break;
        }
    }
    for (const auto& d : damage) {
        platform::logError("store: transaction " + row->internalID().value_or("(no internalID)") + ": " + d, source);
    }
    return row;
}

}  // namespace

// One opened file together with the directory it was opened for. database() compares that
// directory on each call to notice a move. The handle sits behind a unique_ptr, so the raw
// pointers already given out stay valid when the Store is moved to retired_.
struct TVXSQLitePersistenceService::Store {
    std::unique_ptr<platform::SQLiteDatabase> db;
    std::string path;
    std::string directory;
};

TVXSQLitePersistenceService::TVXSQLitePersistenceService() = default;
// A directory given here is used for the life of the service; without one, database() asks for the
// documents directory on each call. Neither constructor opens a file, which waits for the first
// operation.
TVXSQLitePersistenceService::TVXSQLitePersistenceService(std::string directory) : directory_(std::move(directory)) {}
// Defined here and not in the header because destroying the Store needs its full definition, which
// exists only in this file.
TVXSQLitePersistenceService::~TVXSQLitePersistenceService() = default;

// Nothing until a first operation has opened the store, and nothing again after a failed move to
// another directory. It does not open the store itself.
std::optional<std::string> TVXSQLitePersistenceService::storePath() const {
    std::lock_guard<std::mutex> lock(openMutex_);
    if (!store_) return std::nullopt;
    return store_->path;
}

// Returns the open database, opening it on first use or after the directory changed. The mutex is
// held throughout, so threads arriving together open the file once. The lock ends on return: it
// guards the opening, not the use of the returned pointer. Both `why` and `code` may be null here.
platform::SQLiteDatabase* TVXSQLitePersistenceService::database(std::string* why, int* code) {
    std::lock_guard<std::mutex> lock(openMutex_);
    std::optional<std::string> directory = directory_ ? directory_ : platform::AppDirectories::documentsDirectory();
    if (store_ && directory && *directory == store_->directory) return store_->db.get();
    // The host app moved its documents directory (or has none now): the
    // store opens in the new one. The old file stays open, unused, for an
    // operation that may still hold it.
    if (store_) retired_.push_back(std::move(store_));

    // Every failure path ends here, with store_ empty: it was either never set or just moved to
    // retired_. The next operation therefore tries to open the store again, and a cause that has
    // gone away needs no restart.
    auto fail = [&](int failure, const std::string& error, const std::string& info) -> platform::SQLiteDatabase* {
        platform::logError("Unresolved error " + error + ", " + info, storeMethod("persistentStoreCoordinator"));
        if (why) *why = error + ": " + info;
        if (code) *code = failure;
        return nullptr;
    };
    if (!directory || directory->empty()) {
        return fail(kStoreNotOpenError, "store cannot be opened", "no documents directory is set");
    }
    std::string error;
    if (!platform::AppDirectories::createPrivateDirectory(*directory, &error)) {
        return fail(kStoreNotOpenError, "store directory cannot be made", error);
    }
    const std::string path = *directory + "/" + kStoreFileName;
    // Nothing is written into a file before the store has decided to take
    // it: a refused file stays as it was, for the host app or a support tool
    // to look at.
    FileVerdict verdict = inspectFile(path);
    if (verdict.failure) return fail(verdict.failure, verdict.error, verdict.info);
    // The journal mode is left as found, because switching an SQLite file to write-ahead logging
    // changes the file itself, and adopt() has not accepted it yet.
    auto db = platform::SQLiteDatabase::open(path, &error, platform::SQLiteDatabase::JournalMode::AsFound);
    if (!db) return fail(kStoreNotOpenError, "store cannot be opened", error);
    // On refusal the local `db` goes out of scope without reaching store_, so no operation can use
    // a file that was turned down.
    if (!adopt(*db, &verdict)) return fail(verdict.failure, verdict.error, verdict.info);
    // Set only after every check has passed, so a store_ that is not null always stands for an
    // adopted file.
    store_ = std::make_unique<Store>();
    store_->db = std::move(db);
    store_->path = path;
    store_->directory = *directory;
    return store_->db.get();
}

// The gate for each read, write and delete: password first, then the open store, then its damage
// flag. The password comes first so that no file is opened or created without one. Unlike
// database(), it writes through `why` and `code` unchecked, so neither may be null.
platform::SQLiteDatabase* TVXSQLitePersistenceService::ready(std::string* why, int* code) {
    if (!TVXUtilities::hasStorePassword()) {
        *why = "no store password is set";
        *code = kNoStorePasswordError;
        return nullptr;
    }
    platform::SQLiteDatabase* db = database(why, code);
    // The flag is asked on each call, not only at opening, so damage met by one operation stops
    // the later ones, reads included.
    if (db && db->hasSeenDamage()) {
        // A page that could not be read since the store opened: nothing more
        // is written into the file.
        *why = "store is damaged: a page of the file cannot be read";
        *code = kDamagedStoreError;
        return nullptr;
    }
    return db;
}

// nullptr has three causes: the query failed, no row has this ID, or the row cannot be read. Only
// `why` tells them apart, since a missing row leaves it untouched; a caller that needs the
// difference must pass it in empty.
std::shared_ptr<TVXCoreTransaction> TVXSQLitePersistenceService::fetchOne(platform::SQLiteDatabase& db,
                                                                           const std::string& internalID,
                                                                           std::string* why,
                                                                           const platform::LogSource& source) {
    auto result = db.query(statements().selectByID, {internalID}, why);
    if (!result || result->rows.empty()) return nullptr;
    return rowFrom(result->rows[0], source, why);
}

// Shared path of persistTransaction() and createNewTransaction(). With `update` true an existing
// row is overwritten; with false it is returned as it stands. If there is no row, both insert one.
// Returns the row as read back from the store, or nullptr after reporting the failure.
std::shared_ptr<TVXCoreTransaction> TVXSQLitePersistenceService::upsert(const TVXTransaction& transaction,
                                                                        bool update, Error* error) {
    const platform::LogSource source = storeMethod(update ? "persistTransaction:error:" : "createNewTransaction:error:");
    std::string why;
    int code = 0;
    platform::SQLiteDatabase* db = ready(&why, &code);
    if (!db) {
        report(error, code, why, source);
        return nullptr;
    }
    // The internalID is the only key by which a row is found again, so a transaction without one
    // is refused before any enciphering is done.
    const auto& internalID = transaction.internalID();
    if (!internalID || internalID->empty()) {
        report(error, kNoTransactionIDError, "transaction has no internalID", source);
        return nullptr;
    }
    // Enciphering and archiving happen before the store is locked.
    auto row = std::make_shared<TVXCoreTransaction>();
    try {
        if (!TVXObjectMapperService::mapTransaction(*row, transaction, &why)) {
            report(error, kArchiveError, why, source);
            return nullptr;
        }
    } catch (const std::exception& e) {
        // A property that raises while it is read must not take the caller down.
        report(error, kArchiveError, std::string("transaction cannot be archived: ") + e.what(), source);
        return nullptr;
    }
    std::vector<SQLiteValue> cells;
    cells.reserve(Attributes::all().size());
    // One cell per attribute, in attribute order, because the insert binds this list directly. The
    // two date cells are only placeholders until the time is known inside the database
    // transaction.
    for (const auto& a : Attributes::all()) {
        auto cell = columnValue(*row, a, &why);
        if (!cell) {
            report(error, kArchiveError, why, source);
            return nullptr;
        }
        cells.push_back(std::move(*cell));
    }

    std::shared_ptr<TVXCoreTransaction> stored;
    // The default reason for a failed save; the callback below changes it when it meets a rowID of
    // the wrong kind.
    int failure = kSaveError;
    bool saved = db->transaction(
        [&](platform::SQLiteDatabase& d) {
            // The look-up runs inside the same database transaction as the write that depends on
            // its answer.
            auto existing = d.query(statements().lookUpRow, {*internalID}, &why);
            if (!existing) return false;
            const platform::Date now = platform::Date::now();
            if (!existing->rows.empty()) {
                const auto* found = std::get_if<std::int64_t>(&existing->rows[0][0]);
                if (!found) {
                    why = wrongKind("rowID", existing->rows[0][0], "an integer");
                    failure = kColumnTypeError;
                    return false;
                }
                const std::int64_t rowID = *found;
                // For createNewTransaction() the fresh cells are dropped here, and the caller gets
                // the stored row with its old values and dates.
                if (update) {
                    platform::SQLiteDatabase::Parameters p;
                    const auto& attributes = Attributes::all();
                    for (std::size_t i = 0; i < attributes.size(); ++i) {
                        const std::string name = attributes[i].name;
                        // Must skip and replace exactly the columns that the Statements
                        // constructor does, or later values land in the wrong columns. For
                        // attributes A, createdDate, modifiedDate, B the bound list is A, now, B,
                        // rowID.
                        if (name == Attributes::createdDate()) continue;
                        if (name == Attributes::modifiedDate()) {
                            p.emplace_back(now.timeIntervalSince1970());
                        } else {
                            p.push_back(cells[i]);
                        }
                    }
                    p.emplace_back(rowID);
                    if (!d.execute(statements().update, p, &why)) return false;
                }
                // Read back instead of returning the mapped row, because columns given as null
                // kept their stored values and only the store knows the merged result.
                stored = fetchOne(d, *internalID, &why, source);
                return stored != nullptr;
            }
            const auto& attributes = Attributes::all();
            for (std::size_t i = 0; i < attributes.size(); ++i) {
                const std::string name = attributes[i].name;
                if (name == Attributes::createdDate() || name == Attributes::modifiedDate()) {
                    // Both dates come from the same `now`, so a row that was never updated has
                    // equal created and modified dates.
                    cells[i] = now.timeIntervalSince1970();
                }
            }
            if (!d.execute(statements().insert, cells, &why)) return false;
            // The read-back also gives the row the rowID that SQLite chose. If it fails, the
            // callback reports failure although the insert itself went through.
            stored = fetchOne(d, *internalID, &why, source);
            return stored != nullptr;
        },
        &why);
    if (!saved) {
        // Damage seen during the save outranks the other reasons, so the caller learns that the
        // file is at fault and not this transaction.
        if (db->hasSeenDamage()) failure = kDamagedStoreError;
        // Only a plain save error reads "save failed"; a rowID of the wrong kind is worded as
        // damage, like an unreadable page.
        report(error, failure, (failure == kSaveError ? "save failed: " : "store is damaged: ") + why, source);
        return nullptr;
    }
    return stored;
}

void TVXSQLitePersistenceService::persistTransaction(const TVXTransaction& transaction, Error* error) {
    // The stored row is not passed on, so a failure shows only in `error`, or in the log when that
    // is null.
    upsert(transaction, true, error);
}

std::shared_ptr<TVXCoreTransaction> TVXSQLitePersistenceService::createNewTransaction(
    const TVXTransaction& transaction, Error* error) {
    return upsert(transaction, false, error);
}

void TVXSQLitePersistenceService::deleteTransactionWithID(const std::string& internalID, Error* error) {
    const platform::LogSource source = storeMethod("deleteTransactionWithID:error:");
    std::string why;
    int code = 0;
    platform::SQLiteDatabase* db = ready(&why, &code);
    if (!db) {
        report(error, code, why, source);
        return;
    }
    // Deleting an ID that has no row is no error: the statement succeeds and removes nothing.
    // Without a LIMIT it removes every row that carries the ID.
    if (!db->execute(statements().deleteByID, {internalID}, &why)) {
        report(error, kSaveError, "save failed: " + why, source);
    }
}

std::shared_ptr<TVXCoreTransaction> TVXSQLitePersistenceService::queryTransactionWithId(
    const std::string& internalID) {
    const platform::LogSource source = storeMethod("queryTransactionWithId:");
    std::string why;
    int code = 0;
    platform::SQLiteDatabase* db = ready(&why, &code);
    if (!db) {
        platform::logError("fetch error: " + why, source);
        return nullptr;
    }
    // Emptied so that text left afterwards can only come from fetchOne(); this is what separates a
    // failed read from a missing row.
    why.clear();
    auto row = fetchOne(*db, internalID, &why, source);
    // A missing row is an ordinary answer and is not logged; the caller sees nullptr in both
    // cases.
    if (!row && !why.empty()) {
        platform::logError(std::string("fetch error: ") + (db->hasSeenDamage() ? "store is damaged: " : "") + why,
                           source);
    }
    return row;
}

// Never returns an empty list: a store that is not ready, a failed query, an empty table and a
// table without one readable row all give nothing. Only the empty table leaves no log line.
std::optional<TVXSQLitePersistenceService::Rows> TVXSQLitePersistenceService::getAllTransactions() {
    const platform::LogSource source = storeMethod("getAllTransactions");
    std::string why;
    int code = 0;
    platform::SQLiteDatabase* db = ready(&why, &code);
    if (!db) {
        platform::logError("fetch error: " + why, source);
        return std::nullopt;
    }
    auto result = db->query(statements().selectAll, {std::int64_t{kFetchLimit}}, &why);
    if (!result) {
        platform::logError(std::string("fetch error: ") + (db->hasSeenDamage() ? "store is damaged: " : "") + why,
                           source);
        return std::nullopt;
    }
    if (result->rows.empty()) return std::nullopt;
    Rows rows;
    rows.reserve(result->rows.size());
    for (const auto& cells : result->rows) {
        // Cleared for each row, so that one row's reason cannot appear in the log line of another.
        why.clear();
        if (auto row = rowFrom(cells, source, &why)) {
            rows.push_back(std::move(row));
        } else {
            // A row that cannot be read is reported; the others are listed.
            platform::logError("store: a row cannot be read: " + why, source);
        }
    }
    if (rows.empty()) return std::nullopt;
    return rows;
}

namespace {

// The transaction of a row; a row that holds one that cannot be restored is
// logged with its identifier.
std::shared_ptr<TVXTransaction> restored(const std::shared_ptr<TVXCoreTransaction>& row,
                                         const platform::LogSource& source) {
    // Stays silent, because queryTransactionWithId() has already logged a real failure and a
    // missing row is not one.
    if (!row) return nullptr;
    auto transaction = TVXObjectMapperService::createTransactionDtoWithTransaction(row);
    if (!transaction) {
        // An empty restore error means there was no archive to try, so the log can tell a row
        // without an archive from one whose archive failed.
        const std::string why = row->restoreError().empty() ? "the row holds no archive" : row->restoreError();
        platform::logError("store: transaction " + row->internalID().value_or("(no internalID)") +
                               " cannot be restored: " + why,
                           source);
    }
    return transaction;
}

}  // namespace

std::shared_ptr<TVXTransaction> TVXSQLitePersistenceService::getTransactionWithId(const std::string& internalID) {
    // The archive alone decides what comes back; the searchable columns are not merged into the
    // restored transaction.
    return restored(queryTransactionWithId(internalID), storeMethod("getTransactionWithId:"));
}

std::vector<std::shared_ptr<TVXTransaction>> TVXSQLitePersistenceService::fetchAllTransactions() {
    std::vector<std::shared_ptr<TVXTransaction>> out;
    auto rows = getAllTransactions();
    // Callers get an empty list here whether the table is empty or could not be read; the log
    // holds the difference.
    if (!rows) return out;
    out.reserve(rows->size());
    // Restoring deciphers and rebuilds one archive per row, so the cost grows with the number of
    // listed rows. The order stays that of the query, oldest first.
    for (const auto& row : *rows) {
        // Rows whose transaction cannot be restored are left out (and logged).
        if (auto t = restored(row, storeMethod("fetchAllTransactions"))) out.push_back(std::move(t));
    }
    return out;
}

}  // namespace trovix
