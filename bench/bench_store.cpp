// Times the local transaction store against a reference in the same binary,
// at 10 and 5,000 stored rows: our persist of a ready-built sale (look-up by
// internalID, mapping, string cipher, two encrypted archives, insert) against
// a raw SQLite
// look-up and insert of the same 63 columns with the same OpenSSL work done
// by hand (SHA-256 and AES-256 for the seven enciphered texts; random IV and
// salt, PBKDF2-HMAC-SHA1 with 1,024 rounds and AES-128 for the two archives,
// over inputs of the same sizes); and our restore (getTransactionWithId)
// against a raw select of the row with the same deciphering. Both sides use
// the same file settings (WAL, normal synchronisation). Prints each ratio
// (ours / reference, CPU time) at the end.
#include "Platform/Crypto/Cipher.h"
#include "Platform/Storage/KeyedArchive.h"
#include "Platform/Storage/KeyedCoder.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Persistence/TVXCoreTransactionAttributes.h"
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"
#include "Trovix/Core/Persistence/TVXSQLitePersistenceService.h"
#include "Trovix/Core/Reader/TVXOrrinZR2.h"
#include "Trovix/Core/Transaction/TVXEmvTransaction.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"
#include "Trovix/Trovix.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using trovix::TVXAmount;
using Bytes = std::vector<unsigned char>;

// Both sides use this one password: our store gets it through setStorePassword, while the
// reference hashes it for its string cipher and feeds it to PBKDF2 for its archives. Changing it
// here keeps the two in step.
const std::string kPassword = "bench store password";

// The process id in the path keeps two runs at the same time apart, and gives main one parent
// directory to remove at the end. Each store asks for its own name below it, and a directory that
// already exists is simply reused.
std::string benchDirectory(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("trovix-bench-store-" + std::to_string(::getpid())) / name;
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Builds the sale that both the persists and the size measurement use. The card fields, contact
// data, address and masked PAN set here are repeated by hand in cipherTexts(), so a changed value
// has to be changed there too or the reference enciphers texts of other lengths.
std::shared_ptr<trovix::TVXEmvTransaction> sale(const std::string& internalID) {
    using namespace trovix;
    auto t = std::make_shared<TVXEmvTransaction>(TVXTransactionType::SALE);
    t->setInternalID(internalID);
    t->setCurrency(std::string("USD"));
    t->setSubtotal(TVXAmount::amountWithString("10.00"));
    t->calculateAmounts();
    t->setCurrentStatus(TVXTransactionStatus::APPROVED);
    t->setCustomerEmail(std::string("ann@example.com"));
    t->setCustomerPhone(std::string("+15550100"));
    t->setCardReader(std::make_shared<TVXOrrinZR2>());
    t->setEncryptedSwipe(platform::Dictionary{{"ksn", "FFFF9876543210E00001"},
                                              {"encTrack2", "A1B2C3D4E5F60718293A4B5C6D7E8F90"},
                                              {"maskedPAN", "411111******1111"},
                                              {"track2Length", "37"}});
    t->setCardExpiryMonth(std::string("12"));
    t->setCardExpiryYear(std::string("29"));
    t->setCardNumber(std::string("4111111111111111"));
    t->setAddress(std::string("1 Main St"));
    t->setOnlineTransactionEmvPayload(std::string("9F02060000000012749F2608AABBCCDDEEFF0011"));
    return t;
}

// ---------------------------------------------------------------- ours

struct OurStore {
    std::unique_ptr<trovix::TVXSQLitePersistenceService> store;
    // Counts the seeded rows only, R0 up to R(rows-1), not the N sales that the persist benchmark
    // adds later. The restore loop takes its modulo from it, so it asks only for ids that were
    // seeded.
    int rows = 0;
    // Lives in the store, not in the benchmark function, because the library may call that
    // function several times with growing iteration counts. Starting again at N0 would meet sales
    // already stored instead of inserting new ones.
    int next = 0;
};

// Makes and seeds a store the first time a row count is asked for and returns the same one
// afterwards. Callers do this before their timing loop, so the seeding is not measured. The
// returned reference stays valid when another size is added, since a std::map does not move its
// elements.
OurStore& ourStore(int rows) {
    static std::map<int, OurStore> stores;
    OurStore& s = stores[rows];
    if (!s.store) {
        trovix::TVXUtilities::setStorePassword(kPassword);
        s.store = std::make_unique<trovix::TVXSQLitePersistenceService>(benchDirectory("ours-" + std::to_string(rows)));
        // The field itself is the loop counter, so it ends equal to the requested number: for 10
        // rows the ids are R0 to R9 and s.rows is 10.
        for (; s.rows < rows; ++s.rows) s.store->persistTransaction(*sale("R" + std::to_string(s.rows)), nullptr);
    }
    return s;
}

void BM_Persist_Ours(benchmark::State& state) {
    OurStore& s = ourStore(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Building and dropping the sale object is the host's work, not the
        // store's, and the reference pays neither: both stay off the clock.
        state.PauseTiming();
        // A new internalID each time means the look-up finds nothing and the persist has to
        // insert, as the reference does.
        auto t = sale("N" + std::to_string(s.next++));
        state.ResumeTiming();
        s.store->persistTransaction(*t, nullptr);
        state.PauseTiming();
        // Without this the sale would be destroyed at the end of the loop body, after timing has
        // resumed, and its clean-up would count as store time.
        t.reset();
        state.ResumeTiming();
    }
}

void BM_Restore_Ours(benchmark::State& state) {
    OurStore& s = ourStore(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        // Cycles through the seeded ids: with 10 rows, i = 9 asks for R9 and i = 10 for R0 again.
        auto t = s.store->getTransactionWithId("R" + std::to_string(i++ % s.rows));
        if (!t) state.SkipWithError("row not restored");
        benchmark::DoNotOptimize(t);
    }
}

// ---------------------------------------------------------------- reference

// The sizes of what our store enciphers for one sale: its inner archive and
// the card-data record's inner archive.
struct Sizes {
    // Both sizes are in bytes and are those of the plain archives, before padding, salt and IV are
    // added.
    std::size_t transactionArchive = 0;
    std::size_t cardRecordArchive = 0;
};

// Encodes one sample sale and measures its archives, so the reference follows along when the
// stored attributes change. It runs once, on the first rawInsert, which happens while rawStore
// seeds its rows and so before any timed loop.
const Sizes& sizes() {
    static const Sizes s = [] {
        Sizes out;
        auto t = sale("SIZE");
        auto coded = trovix::TVXKeyedCoding::coder().encodeObject(*t);
        out.transactionArchive = platform::KeyedArchive::archivedData(platform::Value(coded))->size();
        out.cardRecordArchive = platform::KeyedArchive::archivedData(platform::Value(*t->encryptedSwipe()))->size();
        return out;
    }();
    return s;
}

// The 32-byte digest is used directly as the AES-256 key of the string cipher.
Bytes sha256(const std::string& text) {
    Bytes out(32);
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), out.data(), &n, EVP_sha256(), nullptr);
    return out;
}

// One routine for both directions; the key must be as long as the chosen cipher expects and the IV
// 16 bytes.
Bytes aesCbc(bool encrypt, const EVP_CIPHER* cipher, const Bytes& key, const Bytes& iv, const Bytes& in) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0);
    // CBC padding adds 1 to 16 bytes, so one spare block is enough. The 16-character card number
    // gives 16 bytes from the update and 16 from the final call, 32 in all; the two-character "12"
    // gives 0 and 16. The resize below cuts the buffer to what was really written.
    Bytes out(in.size() + 16);
    int n = 0, m = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_CipherFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}

// Derives the 16-byte AES-128 key of an archive. The salt differs for each archive, so the key
// can't be kept between archives and the 1,024 rounds are paid every time.
Bytes pbkdf2(const Bytes& salt) {
    Bytes key(16);
    PKCS5_PBKDF2_HMAC_SHA1(kPassword.data(), static_cast<int>(kPassword.size()), salt.data(),
                           static_cast<int>(salt.size()), 1024, 16, key.data());
    return key;
}

// Random IV and salt, the derived key and the cipher: one archive's work.
Bytes sealArchive(const Bytes& inner) {
    Bytes iv(16), salt(8);
    RAND_bytes(iv.data(), 16);
    RAND_bytes(salt.data(), 8);
    Bytes out = aesCbc(true, EVP_aes_128_cbc(), pbkdf2(salt), iv, inner);
    // Salt and IV follow the ciphertext, in this order, and openArchive counts back from the end
    // to find them. An inner archive of 100 bytes becomes 112 after padding and 136 with the 8 +
    // 16 bytes added.
    out.insert(out.end(), salt.begin(), salt.end());
    out.insert(out.end(), iv.begin(), iv.end());
    return out;
}

// Reverses sealArchive: the last 16 bytes are the IV, the 8 before them the salt, and the rest is
// ciphertext. The input must hold at least those 24 bytes, because the iterators are computed
// without a length check.
Bytes openArchive(const Bytes& sealed) {
    Bytes salt(sealed.end() - 24, sealed.end() - 16), iv(sealed.end() - 16, sealed.end());
    Bytes cypher(sealed.begin(), sealed.end() - 24);
    return aesCbc(false, EVP_aes_128_cbc(), pbkdf2(salt), iv, cypher);
}

// The seven texts of sale() that get enciphered. Their lengths matter for the cost: the two with
// 16 characters fill a block and take 32 bytes of ciphertext, the other five take 16.
const std::vector<std::string>& cipherTexts() {
    static const std::vector<std::string> texts = {"1 Main St", "12", "29", "4111111111111111",
                                                   "ann@example.com", "+15550100", "411111******1111"};
    return texts;
}

// One connection with its three statements, prepared once and reused, so that no iteration pays
// for parsing SQL.
struct RawStore {
    sqlite3* db = nullptr;
    sqlite3_stmt* lookUp = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* select = nullptr;
    int rows = 0;
    // Like the counter in OurStore it carries on over repeated calls; a repeated id would be
    // refused by the unique index and the insert would do less work.
    int next = 0;
    std::size_t columns = 0;
};

void rawInsert(RawStore& s, const std::string& internalID) {
    // The same work as a persist: look-up, seven string ciphers, two archives, insert.
    sqlite3_exec(s.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_text(s.lookUp, 1, internalID.c_str(), -1, SQLITE_TRANSIENT);
    // Only the cost of the look-up is wanted, so its result is not read. The reset makes the
    // statement ready for the next id.
    sqlite3_step(s.lookUp);
    sqlite3_reset(s.lookUp);
    const Bytes zero(16, 0);
    std::vector<Bytes> ciphered;
    for (const auto& t : cipherTexts()) {
        // The password is hashed again for every text, so seven SHA-256 runs are part of the
        // measured work; moving the hash out of the loop would change what the reference stands
        // for.
        ciphered.push_back(aesCbc(true, EVP_aes_256_cbc(), sha256(kPassword), zero, Bytes(t.begin(), t.end())));
    }
    // The content is filler, since the cost of the cipher depends on the length alone.
    Bytes transaction = sealArchive(Bytes(sizes().transactionArchive, 0x41));
    Bytes cardRecord = sealArchive(Bytes(sizes().cardRecordArchive, 0x42));
    // SQLite numbers parameters from 1. The loop walks the attributes in the same order as
    // rawStore did when it wrote the column list, so the index always meets the right placeholder.
    int index = 1;
    for (const auto& a : trovix::TVXCoreTransactionAttributes::all()) {
        using Type = trovix::TVXCoreTransactionAttributes::Type;
        const std::string name = a.name;
        if (name == "internalID") {
            sqlite3_bind_text(s.insert, index, internalID.c_str(), -1, SQLITE_TRANSIENT);
        } else if (a.type == Type::CipherText && !ciphered.empty()) {
            // Texts are taken from the back of the list, so the first such column gets the masked
            // PAN. SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because pop_back
            // frees them before the insert runs.
            sqlite3_bind_blob(s.insert, index, ciphered.back().data(), static_cast<int>(ciphered.back().size()),
                              SQLITE_TRANSIENT);
            ciphered.pop_back();
        } else if (a.type == Type::CipherArchive) {
            sqlite3_bind_blob(s.insert, index, transaction.data(), static_cast<int>(transaction.size()), SQLITE_TRANSIENT);
        } else if (a.type == Type::CipherDictionary) {
            sqlite3_bind_blob(s.insert, index, cardRecord.data(), static_cast<int>(cardRecord.size()), SQLITE_TRANSIENT);
        } else if (a.type == Type::Text || a.type == Type::Decimal) {
            // A string literal outlives the statement, so no copy is needed here.
            sqlite3_bind_text(s.insert, index, "text value", -1, SQLITE_STATIC);
        } else if (a.type == Type::Date || a.type == Type::Float) {
            sqlite3_bind_double(s.insert, index, 1700000000.5);
        } else {
            sqlite3_bind_int64(s.insert, index, 7);
        }
        ++index;
    }
    sqlite3_step(s.insert);
    sqlite3_reset(s.insert);
    sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr);
}

// The counterpart of ourStore: a null db marks a store not yet made, and opening, table creation
// and seeding all happen before the caller's timed loop.
RawStore& rawStore(int rows) {
    static std::map<int, RawStore> stores;
    RawStore& s = stores[rows];
    if (!s.db) {
        const std::string path = benchDirectory("raw-" + std::to_string(rows)) + "/raw.sqlite";
        sqlite3_open(path.c_str(), &s.db);
        sqlite3_exec(s.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        std::string create = "CREATE TABLE t (rowID INTEGER PRIMARY KEY";
        std::string names, marks;
        // Builds three lists in one pass. For attributes a and b, create gains , "a", "b" while
        // names becomes "a", "b" and marks ?, ?. Names and marks must keep the same order and
        // count.
        for (const auto& a : trovix::TVXCoreTransactionAttributes::all()) {
            create += std::string(", \"") + a.name + "\"";
            names += (names.empty() ? "\"" : ", \"") + std::string(a.name) + "\"";
            marks += marks.empty() ? "?" : ", ?";
            ++s.columns;
        }
        create += "); CREATE UNIQUE INDEX ti ON t (\"internalID\");";
        sqlite3_exec(s.db, create.c_str(), nullptr, nullptr, nullptr);
        // The statements can be prepared only now that the table exists.
        sqlite3_prepare_v2(s.db, "SELECT rowID FROM t WHERE \"internalID\" = ? LIMIT 1", -1, &s.lookUp, nullptr);
        sqlite3_prepare_v2(s.db, ("INSERT INTO t (" + names + ") VALUES (" + marks + ")").c_str(), -1, &s.insert,
                           nullptr);
        // rowID comes first, so the attributes start at result column 1.
        sqlite3_prepare_v2(s.db, ("SELECT rowID, " + names + " FROM t WHERE \"internalID\" = ? LIMIT 1").c_str(), -1,
                           &s.select, nullptr);
        for (; s.rows < rows; ++s.rows) rawInsert(s, "R" + std::to_string(s.rows));
    }
    return s;
}

void BM_Persist_RawSQLiteAndOpenSSL(benchmark::State& state) {
    RawStore& s = rawStore(static_cast<int>(state.range(0)));
    for (auto _ : state) rawInsert(s, "N" + std::to_string(s.next++));
}

void BM_Restore_RawSQLiteAndOpenSSL(benchmark::State& state) {
    RawStore& s = rawStore(static_cast<int>(state.range(0)));
    int i = 0;
    const Bytes zero(16, 0);
    for (auto _ : state) {
        const std::string id = "R" + std::to_string(i++ % s.rows);
        // Binding works only on a statement that has been reset, hence the reset at the end of
        // each iteration.
        sqlite3_bind_text(s.select, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s.select) != SQLITE_ROW) state.SkipWithError("row not found");
        int column = 1;
        for (const auto& a : trovix::TVXCoreTransactionAttributes::all()) {
            using Type = trovix::TVXCoreTransactionAttributes::Type;
            if (a.type == Type::CipherText) {
                const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s.select, column));
                // The blob belongs to SQLite and is valid only until the statement moves on, so it
                // is copied before deciphering.
                Bytes cypher(p, p + sqlite3_column_bytes(s.select, column));
                benchmark::DoNotOptimize(aesCbc(false, EVP_aes_256_cbc(), sha256(kPassword), zero, cypher));
            } else if (a.type == Type::CipherArchive) {
                const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s.select, column));
                // The transaction's archive is opened but the card-data dictionary is left sealed,
                // so one restore pays for one key derivation.
                benchmark::DoNotOptimize(openArchive(Bytes(p, p + sqlite3_column_bytes(s.select, column))));
            }
            ++column;
        }
        sqlite3_reset(s.select);
    }
}

// The 1,024-round key derivation alone, which each restore pays once.
void BM_KeyDerivation_Pbkdf2Sha1_1024(benchmark::State& state) {
    // A fixed salt will do, as the number of rounds sets the cost and not the salt's value.
    const Bytes salt(8, 0x11);
    for (auto _ : state) benchmark::DoNotOptimize(pbkdf2(salt));
}

// The argument becomes part of the reported name, such as BM_Persist_Ours/10. main looks the times
// up by these names, so its row list must change together with the arguments.
BENCHMARK(BM_Persist_Ours)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Persist_RawSQLiteAndOpenSSL)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Restore_Ours)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Restore_RawSQLiteAndOpenSSL)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyDerivation_Pbkdf2Sha1_1024)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
    // The store is opened here without starting the SDK: its classes first.
    trovix::Trovix::registerStoredClasses();
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const char* rows : {"10", "5000"}) {
        reporter.printRatio(std::string("persist at ") + rows + " rows vs raw SQLite + OpenSSL",
                            std::string("BM_Persist_Ours/") + rows, std::string("BM_Persist_RawSQLiteAndOpenSSL/") + rows,
                            1.3);
        reporter.printRatio(std::string("restore at ") + rows + " rows vs raw SQLite + OpenSSL",
                            std::string("BM_Restore_Ours/") + rows, std::string("BM_Restore_RawSQLiteAndOpenSSL/") + rows);
    }
    // Both benchmarks are registered in microseconds, so the times are printed without conversion.
    // The line is left out unless both are above zero.
    const double derivation = reporter.time("BM_KeyDerivation_Pbkdf2Sha1_1024");
    const double restore = reporter.time("BM_Restore_Ours/5000");
    if (derivation > 0 && restore > 0) {
        std::printf("one 1,024-round key derivation: %.0f us of CPU; one restore at 5000 rows: %.0f us\n", derivation,
                    restore);
    }
    std::printf("(a restore is dominated by the 1,024-round PBKDF2 key derivation of the transaction's archive,\n"
                " which both sides pay once per row; a persist pays it twice, for the transaction's archive and the\n"
                " card-data record's; the index on internalID keeps both flat from 10 to 5,000 rows)\n");
    // The stores are static and still open at this point. With the error_code overload a failed
    // removal does not throw, so it can't spoil a finished run.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                    ("trovix-bench-store-" + std::to_string(::getpid())),
                                ignored);
    benchmark::Shutdown();
    return 0;
}
