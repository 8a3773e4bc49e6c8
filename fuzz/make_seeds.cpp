// Writes the seeds of the store-side fuzz targets into fuzz/seeds: keyed
// archives and encrypted archive records of the store tests' transactions,
// made by the kit's own writers. Built with the fuzz targets (target
// make_fuzz_seeds, not part of "fuzzers"); run from the repository root:
//   build-fuzz/fuzz/make_fuzz_seeds fuzz/seeds
// The records are sealed with random IVs and salts, so each run writes other
// bytes of the same meaning.
#include "Platform/Records/Value.h"
#include "Platform/Storage/KeyedArchive.h"
#include "Trovix/Core/Persistence/TVXCipherTransformer.h"
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"
#include "tests/Trovix/Core/Persistence/StoreFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace trovix;

namespace {

void write(const std::filesystem::path& file, std::uint8_t lead, bool withLead, const platform::Bytes& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (withLead) out.put(static_cast<char>(lead));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        std::exit(1);
    }
}

platform::Bytes innerArchive(const platform::Object& object) {
    auto coded = TVXKeyedCoding::coder().encodeObject(object);
    return *platform::KeyedArchive::archivedData(platform::Value(coded));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seeds directory>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    TVXUtilities::setStorePassword(std::string("fuzz store password"));  // as in fuzz_encrypted_archive.cpp

    const auto sale = storefixtures::fullEmvSale();
    auto plain = std::make_shared<TVXTransaction>(TVXTransactionType::REFUND);
    plain->setInternalID("20240102030405060701");

    const platform::Value allKinds(platform::Dictionary{
        {"array", platform::Array{nullptr, true, false}},
        {"bytes", platform::Bytes{0x00, 0xFF}},
        {"date", platform::Date(1704164645.25)},
        {"double", 2.5},
        {"signed", -7LL},
        {"text", "caf\xC3\xA9"},
        {"unsigned", 18446744073709551615ULL},
        {"object", platform::Value(platform::CodedObject::make("Thing", platform::Dictionary{{"a", 1LL}}))},
    });

    const auto archives = dir / "fuzz_keyed_archive";
    write(archives / "emv_sale", 0, false, innerArchive(*sale));
    write(archives / "all_kinds", 0, false, *platform::KeyedArchive::archivedData(allKinds));

    // The first byte picks the layer: 0 a whole record, 1 an inner archive.
    const auto records = dir / "fuzz_encrypted_archive";
    write(records / "record_emv_sale", 0, true, *TVXCipherTransformer::transformedValue(*sale));
    write(records / "record_refund", 0, true, *TVXCipherTransformer::transformedValue(*plain));
    write(records / "inner_emv_sale", 1, true, innerArchive(*sale));
    write(records / "inner_refund", 1, true, innerArchive(*plain));
    return 0;
}
