// Writes the seeds of the store-side fuzz targets into fuzz/seeds: keyed
// archives and encrypted archive records of the store tests' transactions,
// made by the kit's own writers; and the seeds of the targets of outside
// bytes, made by the simulated peers' own codecs (the reader's frames,
// payload messages, handshake and audio modem, the platform's envelopes and
// records, the gateway's replies). Built with the fuzz targets (target
// make_fuzz_seeds, not part of "fuzzers"); run from the repository root:
//   build-fuzz/fuzz/make_fuzz_seeds fuzz/seeds
// The records are sealed with random IVs and salts, so each run writes other
// bytes of the same meaning; everything else comes out the same each run.
#include "Platform/Records/Value.h"
#include "Platform/Storage/KeyedArchive.h"
#include "Trovix/Core/Persistence/TVXCipherTransformer.h"
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"
#include "tests/Trovix/Core/Persistence/StoreFixtures.h"

#include "fuzz/ReaderScript.h"
#include "Simulators/SimulatedAudioModem.h"
#include "Simulators/SimulatedGateway.h"
#include "Simulators/SimulatedPayloadCodec.h"
#include "Simulators/SimulatedPlatformEnvelope.h"
#include "Simulators/SimulatedPlatformObject.h"
#include "Simulators/SimulatedPlatformResources.h"
#include "Simulators/SimulatedPlatformTransactions.h"
#include "Simulators/SimulatedReaderCodec.h"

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

using platform::Bytes;

platform::Bytes bytesOf(const std::string& text) { return platform::Bytes(text.begin(), text.end()); }

platform::Bytes joined(std::initializer_list<platform::Bytes> parts) {
    platform::Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A run as the fuzz inputs read it: a length byte, then the bytes.
platform::Bytes run(const platform::Bytes& b) { return joined({{static_cast<std::uint8_t>(b.size())}, b}); }
platform::Bytes longRun(const platform::Bytes& b) {
    return joined({{static_cast<std::uint8_t>(b.size() >> 8), static_cast<std::uint8_t>(b.size())}, b});
}

void writeReaderSeeds(const std::filesystem::path& dir) {
    using simulators::SimulatedPayloadCodec;
    using platform::bytesFromHex;
    const auto tlv = [](const char* tag, const char* hex) { return SimulatedPayloadCodec::tlv(tag, bytesFromHex(hex)); };
    const auto target = dir / "fuzz_reader_controller";
    // Device information asked for and answered.
    write(target / "device_info", 0, false,
          fuzzsupport::ReaderScript()
              .command(1)
              .message(0x0001, 0x00, joined({tlv("DF5001", "3035303041424344"), tlv("DF5002", "0102")}))
              .bytes());
    // A transaction result in three blocks, the reader's own resend among them.
    write(target / "result_in_blocks", 0, false,
          fuzzsupport::ReaderScript()
              .command(2)
              .channelStatus(0)
              .message(0x0226, 0x00, joined({tlv("9F02", "000000001000"), tlv("5A", "4761739001010119"), tlv("8A", "3030")}),
                       0x02, 10)
              .bytes());
    // A session asked for: Init pending, the reader's answer with its handshake.
    const platform::Bytes vendor = bytesFromHex("0123456789ABCDEF");
    const auto handshake = SimulatedPayloadCodec::handshake(vendor, bytesFromHex("1122334455667788"));
    write(target / "session_handshake", 0, false,
          fuzzsupport::ReaderScript()
              .session(false, vendor)
              .pending(0)
              .message(0x5001, 0x00, joined({tlv("D3", "30353030"), tlv("DF8303", "00"),
                                             SimulatedPayloadCodec::tlv("DF826F", handshake.encRandomNumberAndKcv)}))
              .bytes());
    // A session held: an enciphered card reply to start-EMV.
    write(target / "enciphered_reply", 0, false,
          fuzzsupport::ReaderScript()
              .session(true, handshake.sessionToken)
              .command(2)
              .message(0x0202, 0x00, joined({tlv("DF0201", "01"), tlv("9F39", "05")}), 0x01)
              .bytes());
    // NACKs of a sent command, a block skipped, large EMV data noticed early.
    write(target / "nacks_and_large_data", 0, false,
          fuzzsupport::ReaderScript()
              .command(3, Bytes(40, 0xD3))
              .channelStatus(1)
              .channelStatus(6, 0x20)
              .wait(10)
              .message(0x0248, 0x00, SimulatedPayloadCodec::tlv("DF3C", Bytes(30, 0x22)), 0x08, 12)
              .raw(bytesFromHex(simulators::SimulatedReaderCodec::kStartUpAnswerHex))
              .bytes());
}

void writeChannelSeeds(const std::filesystem::path& dir) {
    using simulators::SimulatedReaderCodec;
    using platform::bytesFromHex;
    const auto target = dir / "fuzz_channel_receive";
    const Bytes frame = SimulatedReaderCodec::c11Frame(SimulatedReaderCodec::payloadCommand("0001", bytesFromHex("D30430353030")));
    const Bytes startUp = bytesFromHex(SimulatedReaderCodec::kStartUpAnswerHex);
    const Bytes legacy = SimulatedReaderCodec::stuff(SimulatedReaderCodec::c05Frame(0x51, 0x00, bytesFromHex("AABBCC01")));
    // Code 13: the start-up answer, a frame in pieces of 3 and 9, a stuffed Init answer, a frame cut off.
    write(target / "c11_stream", 0, false,
          joined({{1}, {0}, run(startUp), {4}, run(Bytes(frame.begin(), frame.begin() + 3)),
                  {4}, run(Bytes(frame.begin() + 3, frame.end())), {2}, run(joined({legacy, frame})),
                  {0}, run(Bytes(frame.begin(), frame.begin() + 5))}));
    // Code 7: a stuffed answer in two pieces, then two answers in one piece.
    const Bytes a = SimulatedReaderCodec::stuff(SimulatedReaderCodec::c05Frame(0x4D, 0x00, bytesFromHex("0102AA03")));
    const Bytes b = SimulatedReaderCodec::stuff(SimulatedReaderCodec::c05Frame(0x4D, 0x00, bytesFromHex("0BBAA0CC")));
    write(target / "aabb_frames", 0, false,
          joined({{0}, {8}, run(Bytes(a.begin(), a.begin() + 4)), {8}, run(Bytes(a.begin() + 4, a.end())),
                  {1}, run(joined({a, b}))}));
}

void writeAudioSeeds(const std::filesystem::path& dir) {
    const auto target = dir / "fuzz_audio_receiver";
    const Bytes packet = platform::bytesFromHex("150500C1C2C3C4C5C6");
    const struct {
        const char* name;
        double rate;
        std::uint8_t settings;
    } rates[] = {{"manchester_7350", 7350, 0x00}, {"manchester_4000", 4000, 0x01}, {"manchester_2000_silence", 2000, 0x06}};
    for (const auto& r : rates) {
        const auto samples = simulators::SimulatedAudioModem::transmit(packet, r.rate, 64);
        Bytes out{r.settings};
        for (std::int16_t v : samples) {
            out.push_back(static_cast<std::uint8_t>(v & 0xFF));
            out.push_back(static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xFF));
        }
        write(target / r.name, 0, false, out);
    }
}

void writeBlueZSeeds(const std::filesystem::path& dir) {
    // Events of the target's own script: kind, path index, property sets of
    // (key index, kind, value). Indexes are those of fuzz_bluez_properties.cpp.
    const auto target = dir / "fuzz_bluez_properties";
    const Bytes uuidFFA0 = bytesOf("0000ffa0-0000-1000-8000-00805f9b34fb");
    const Bytes flags[] = {bytesOf("read"), bytesOf("write-without-response"), bytesOf("notify")};
    // The object list: the adapter powered, the reader with RSSI and UUIDs,
    // its service and a characteristic; then a scan and the reader's RSSI.
    write(target / "listed_reader", 0, false,
          joined({{0, 8, 4},
                  {0, 1, 2, 0, 4}, run(bytesOf("00:11:22:33:44:55")), {1, 1, 1},
                  {2, 1, 1, 6, 0, 4}, run(bytesOf("11:22:33:44:55:66")), {3, 4}, run(bytesOf("DEROV BLE Reader")),
                  {4, 3, 0xC9, 5, 5, 1}, run(uuidFFA0),
                  {3, 1, 2, 2, 10, 4}, run(uuidFFA0),
                  {4, 1, 3, 3, 9, 4}, run(bytesOf("/org/bluez/hci0/dev_11_22_33_44_55_66/service0010")),
                  {11, 5, 3}, run(flags[0]), run(flags[1]), run(flags[2]),
                  {5, 0, 1},
                  {2, 2, 1, 1, 4, 3, 0xC4},
                  {6, 2},
                  {2, 5, 3, 1, 12, 6}, run(platform::bytesFromHex("AA0102BB"))}));
    // Interfaces added and removed, the adapter switched off, BlueZ leaving.
    write(target / "added_and_removed", 0, false,
          joined({{1, 0, 0, 0, 2, 0, 4}, run(bytesOf("00:11:22:33:44:55")), {1, 1, 1},
                  {1, 7, 0, 1, 3, 0, 4}, run(bytesOf("AA:BB:CC:DD:EE:FF")), {4, 2, 0x10},
                  {5, 3, 0, 1},
                  {2, 0, 0, 1, 1, 1, 0},
                  {3, 7, 0, 1},
                  {4, 8, 0}}));
}

void writePlatformSeeds(const std::filesystem::path& dir) {
    using namespace simulators;
    const auto target = dir / "fuzz_platform_replies";
    write(target / "transactions", 0, true, bytesOf(SimulatedPlatformTransactions::transactionListing(2)));
    write(target / "funds", 9, true, bytesOf(SimulatedPlatformResources::fundListing()));
    write(target / "accounts", 1, true, bytesOf(SimulatedPlatformResources::accountListing()));
    write(target / "customers", 2, true, bytesOf(SimulatedPlatformResources::customerListing()));
    write(target / "chargebacks", 8, true, bytesOf(SimulatedPlatformTransactions::chargebackListing(true)));
    write(target / "logins_with_errors", 5, true,
          bytesOf(SimulatedPlatformEnvelope()
                      .data({SimulatedPlatformObject::login("l1").json()})
                      .requestID("r1")
                      .page(1, 3)
                      .responseErrors({{1, 2, std::string("Invalid field"), std::string("email")}})
                      .errors({})
                      .json()));
}

void writeGatewaySeeds(const std::filesystem::path& dir) {
    using Reply = simulators::SimulatedGateway::Reply;
    const auto target = dir / "fuzz_gateway_updates";
    const auto reply = [](int status, const std::string& body) {
        return joined({{static_cast<std::uint8_t>((status - 100) / 4)}, longRun(bytesOf(body))});
    };
    // The hosted login: the temporary key, then the authentication request key.
    write(target / "login", 0, true,
          joined({reply(200, R"({"key":"TEMPKEY1"})"), reply(200, R"({"key":"AUTHKEY1"})")}));
    write(target / "receipt", 1, true, reply(200, Reply::update("A", "Receipt sent").body));
    write(target / "tip_declined", 2, true, reply(200, Reply::update("D", "Not allowed").body));
    write(target / "settings_update_error", 3, true, reply(200, Reply::errorCode("G0004").body));
    write(target / "redirect", 4, true,
          bytesOf("hostapp://login?authenticationToken=T0K3N&validUntil=2030-01-02T03%3A04%3A05.000Z"));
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

    writeReaderSeeds(dir);
    writeChannelSeeds(dir);
    writeAudioSeeds(dir);
    writeBlueZSeeds(dir);
    writePlatformSeeds(dir);
    writeGatewaySeeds(dir);
    return 0;
}
