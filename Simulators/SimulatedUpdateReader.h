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

    // An image block the reader took: its offset (TLV) or address (one-byte
    // form), and the block's MAC (TLV).
    struct ImageBlock {
        std::uint32_t offset = 0;
        platform::Bytes data;
        platform::Bytes mac;
    };
    const std::vector<ImageBlock>& imageBlocks() const { return imageBlocks_; }
    std::uint8_t mode() const { return mode_; }
    // Every command taken, by step code ("8C50") or command and sub-command
    // ("B000"), in order.
    const std::vector<std::string>& steps() const { return steps_; }
    // The items of the last TLV command of a step code, and of every one.
    std::map<std::string, platform::Bytes> lastItems(const std::string& step) const;
    std::vector<std::map<std::string, platform::Bytes>> allItems(const std::string& step) const;

    // ---- the image keys. The reader unwraps the cipher key (8C56, 8CBA)
    // and the MAC key (8C5E, 8CBC) with triple-DES ECB and checks each
    // against its check value (the first 3 bytes of the key's encryption of
    // 8 zero bytes), answering DE 01 when it does not fit. The service's keys
    // come under `transportKey` (without one they are taken unchecked); an update by hex's under the KEK made from
    // the UID and `hexBaseKey`: the first 24 characters U of `uid`, U U as
    // 24 bytes, triple-DES CBC from a zero vector under the base key. With a
    // MAC key each block's MAC (DF6D) must be the X9.19 MAC of the block
    // under it (else DE 01); with a cipher key the blocks are deciphered as
    // one CBC chain into `clearImage()`. The sign step (8C86) of an update by
    // hex must carry DF6E = blocks x 512 and DF72 = the X9.19 MAC of 00 00,
    // DF6B, DF6E and the MAC of the whole enciphered image (else DE 01).
    std::string uid;
    std::string mcuId;  // DF8629 of the device information, hex; "" for none
    platform::Bytes transportKey;
    platform::Bytes hexBaseKey;
    struct KeyCheck {
        bool cipherKeyFits = false;
        bool macKeyFits = false;
        int blockMacFailures = 0;
        bool signChecked = false;
        bool signFits = false;
    };
    const KeyCheck& keyCheck() const { return keyCheck_; }
    const platform::Bytes& clearImage() const { return clearImage_; }
    // The info TLV an update by hex's check step (8CBE) brought.
    const platform::Bytes& hexInfo() const { return hexInfo_; }

    // The reader's own ciphers, for the service side of tests: triple DES
    // (16 or 24-byte key; CBC from `iv` or ECB), no padding; the X9.19 MAC
    // under a 24-byte key; the 3-byte check value.
    static platform::Bytes tdes(bool encrypt, bool cbc, const platform::Bytes& key, const platform::Bytes& data,
                                platform::Bytes iv = platform::Bytes(8, 0));
    static platform::Bytes x919(const platform::Bytes& key, const platform::Bytes& data);
    static platform::Bytes checkValue(const platform::Bytes& key);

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
    // Unwraps and checks an image key; none when it does not fit.
    std::optional<platform::Bytes> unwrapKey(const platform::Bytes& wrapped, const platform::Bytes& kcv,
                                             bool byHex) const;
    bool takeImageBlock(const platform::Bytes& block, const platform::Bytes& mac);
    bool checkSign(const std::map<std::string, platform::Bytes>& items);
    std::vector<std::string> steps_;
    std::map<std::string, std::vector<std::map<std::string, platform::Bytes>>> items_;
    KeyCheck keyCheck_;
    platform::Bytes cipherKey_, macKey_, chain_, clearImage_, enciphered_, hexInfo_;
    bool keysByHex_ = false;
    std::uint8_t mode_ = 0;
    std::vector<ImageBlock> imageBlocks_;
    std::set<std::string> silent_;
    std::map<std::string, platform::Bytes> replies_;
    int skippedBlock_ = 0;
};

}  // namespace simulators
