// The update side of a simulated reader: what a reader answers to the
// commands of a firmware, configuration or key update, in both command
// forms. The TLV form is the data of the current protocol's generic update
// command (8300, answered by 0301): items DD and DF2F (the step code) and the
// step's own items; the reply carries the step code with its top bit
// cleared, plus one, in DF30, and DE, DF73, DF74, DF75, DF6C, DF6F, DF71 or
// DF72 as the step asks. The one-byte form (the older readers' update
// command) is command, sub-command, block count, block index, length and
// data; the reply has the same command, the sub-command plus one.
//
// Its own TLV reading and writing (SimulatedPayloadCodec), never the
// driver's. Knobs: a step left unanswered (silence), a scripted reply in
// place of the reader's (a wrong answer), certificate blocks skipped.
//
// Owned by the test; not thread-safe on its own (the payload reader it is
// attached to calls it under its script's order).
#pragma once

#include "Platform/Records/Hex.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace simulators {

class SimulatedPayloadReader;

class SimulatedUpdateReader : public std::enable_shared_from_this<SimulatedUpdateReader> {
public:
    struct Keys {
        platform::Bytes encRkek, encRkekHash, encK1, encTsk, tskKcv, encTmack, tmackKcv;
        std::uint8_t tmackType = 0x02;
    };
    // CA certificates, each as its blocks; the terminal certificate's blocks.
    std::vector<std::vector<platform::Bytes>> caCertificates;
    std::vector<platform::Bytes> terminalCertificate;
    Keys keys;

    // An image block the reader took: its offset (TLV) or address (one-byte form).
    struct ImageBlock {
        std::uint32_t offset = 0;
        platform::Bytes data;
    };
    const std::vector<ImageBlock>& imageBlocks() const { return imageBlocks_; }
    std::uint8_t mode() const { return mode_; }

    // ---- knobs; a step is named by its TLV step code ("8C84") or its
    // one-byte command and sub-command ("A500").
    void silence(const std::string& step) { silent_.insert(step); }
    void replyInstead(const std::string& step, platform::Bytes reply) { replies_[step] = std::move(reply); }
    // The certificate block with this 1-based index is never given: the
    // reply to its request carries the next block.
    void skipCertificateBlock(int index) { skippedBlock_ = index; }

    // The reply to one command; none when the reader stays silent.
    std::optional<platform::Bytes> answerTlv(const platform::Bytes& commandData);
    std::optional<platform::Bytes> answerOneByte(const platform::Bytes& command);

    // Answers every 8300 command of the payload reader with 0301 and the reply.
    void attachTo(SimulatedPayloadReader& reader);

private:
    std::optional<platform::Bytes> scripted(const std::string& step) const;
    std::uint8_t mode_ = 0;
    std::vector<ImageBlock> imageBlocks_;
    std::set<std::string> silent_;
    std::map<std::string, platform::Bytes> replies_;
    int skippedBlock_ = 0;
};

}  // namespace simulators
