// The simulated reader's configuration: its terminal settings, GPRS and
// Wi-Fi settings, AID table, CAPK store and stored EMV reports, and its
// answers to the prompt, key-exchange and integrity commands, played on a
// SimulatedPayloadReader as standing exchanges and written with the
// simulator's own TLV codec (SimulatedPayloadCodec), never the driver's:
//
//   host command              reader's answer
//   8270 read (DF0A tags)     0271: the current format DE 00 with E0 (one
//                             tag), E1 (several), E0 DF8238 (GPRS), E1 (the
//                             Wi-Fi tags), E3 and E4 (an AID page, DF837C);
//                             DE 01 with per-tag statuses for unknown tags;
//                             the older format DF54 with E0
//   8272 write (E0 or E1)     0273: DE 00, or DE 01 with a status per refused
//                             tag (05 not allowed); the older format DF55
//   8280 CAPK list            0281 FF8241 of FF8242 {DF824A, DF824B, 9F22}
//   8282 detail (DF824A)      0283 FF8242 with every field, or DE 01
//   8284 find (DF824B, 9F22)  0285 DF824A, or DE 01 when not stored
//   8286 update               0287 DE 00 (a blank key, rid 0000000000, frees
//                             the slot), DE 01 for a wrong checksum
//   8288 report list          0289 FF8240 {DF24, 9F06} per report
//   828A report (DF24)        028B the report's TLV, or DE 01
//   8134 prompt               0135 DE 00; with DF8523 01 then 0136 DF8524 00
//   8034 key exchange         0035 DE 00
//   8050 integrity check      0051 DE 00
//
// The store is the test's to fill and read. Guarded: the answers are chosen
// on the fake central's queue.
#pragma once

#include "Simulators/SimulatedPayloadReader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace simulators {

class SimulatedReaderConfiguration {
public:
    struct Capk {
        std::string location, rid, index, exponent, modulus, checksum, size;
    };
    struct Report {
        std::string index, aid;
        platform::Bytes data;  // the whole report as the reader returns it
    };
    struct Gprs {
        std::string operatorName, apn, username, password;
    };
    struct WiFi {
        std::string ssid, password, url;
        std::uint32_t port = 0;
    };
    enum class Format { Current, Older };

    // Adds the standing exchanges to the reader.
    static std::shared_ptr<SimulatedReaderConfiguration> install(SimulatedPayloadReader& reader);

    // The GPRS value (DF8238): the operator's length plus one and a byte 01,
    // then each field after its two-digit decimal length.
    static std::string encodeGprs(const Gprs& gprs);
    // 40 upper-case hex digits: SHA-1 of the bytes of rid, index, modulus, exponent.
    static std::string checksumOf(const Capk& capk);

    void setFormat(Format format);
    void setTerminalSetting(const std::string& tag, const std::string& valueHex);
    std::map<std::string, std::string> terminalSettings() const;
    void setGprs(const Gprs& gprs);
    // The DF8238 value it holds (its own encoding, or what the host wrote).
    std::string gprsValue() const;
    // DF8209, DF820A, DF8214 as ASCII hex and DF8212 as four little-endian bytes.
    void setWiFi(const WiFi& wifi);
    std::map<std::string, std::string> wifiTags() const;
    // One application's tags (tag hex -> value hex) per page.
    void setAid(const std::string& pageHex, std::map<std::string, std::string> tags);
    void storeCapk(Capk capk);  // the checksum is computed when empty
    std::vector<Capk> capks() const;
    void addReport(Report report);

private:
    SimulatedReaderConfiguration() = default;
    std::vector<SimulatedPayloadReader::Answer> answerRead(const platform::Bytes& data);
    std::vector<SimulatedPayloadReader::Answer> answerWrite(const platform::Bytes& data);
    std::vector<SimulatedPayloadReader::Answer> answerCapk(const std::string& commandId, const platform::Bytes& data);

    mutable std::mutex mutex_;
    Format format_ = Format::Current;
    std::map<std::string, std::string> settings_;
    std::string gprsValue_;
    std::map<std::string, std::string> wifi_;
    std::map<std::string, std::map<std::string, std::string>> aids_;
    std::vector<Capk> capks_;
    std::vector<Report> reports_;
};

}  // namespace simulators
