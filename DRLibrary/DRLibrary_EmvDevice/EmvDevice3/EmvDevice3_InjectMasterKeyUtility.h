// EmvDevice3_InjectMasterKeyUtility: the host side of loading an AES master
// key into the reader without sending it in the clear. The reader already
// holds a key-encryption key (KEK) shared with the host; the host makes three
// fresh temporary AES-128 keys (TSK enciphers the bundle, TKEK enciphers the
// master key inside it, TCMACK authenticates it), sends each enciphered under
// the KEK with its check value, then the bundle. All values are upper-case
// hex text.
//
// `InjectMasterKeyInputDict`: input "mk" (the master key), "ksn" (its key
// serial number, up to 16 bytes), "kek" (16, 24 or 32 bytes); result "tsk",
// "tkek", "tcmack" (19 bytes each: the enciphered key, then its 3-byte check
// value) and "keyBundle" (68 bytes: the 64-byte enciphered bundle, then 4 MAC
// bytes). A value that cannot be formed (a KEK of another length, a ksn over
// 16 bytes, a master key over 32 bytes, text that is not hex) is the empty
// text.
//
// Every clear key, the padded master key and the clear bundle are wiped
// before their buffers are released, and none of them is ever logged. The
// temporary keys come from the process's shared secure random source.
//
// One process-wide instance (`sharedInstance`), stateless: any thread.
#pragma once

#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <string>

namespace trovix {

class EmvDevice3_InjectMasterKeyUtility {
public:
    static EmvDevice3_InjectMasterKeyUtility& sharedInstance();
    EmvDevice3_InjectMasterKeyUtility(const EmvDevice3_InjectMasterKeyUtility&) = delete;
    EmvDevice3_InjectMasterKeyUtility& operator=(const EmvDevice3_InjectMasterKeyUtility&) = delete;

    // {"mk", "ksn", "kek"} -> {"tsk", "tkek", "tcmack", "keyBundle"}, with
    // three fresh temporary keys.
    platform::Dictionary getInjectMasterKeyEncInput(const platform::Dictionary& input) const;
    // AES-ECB of the temporary key under the KEK, then the temporary key's
    // check value; empty when either cannot be formed.
    std::string getEncKeyForInjectMasterKey(const std::string& kek, const std::string& randomNumber) const;
    // The 64-byte bundle enciphered under TSK, then 4 bytes of its AES-CMAC
    // under TCMACK; empty when it cannot be formed.
    std::string getKeyBundle(const std::string& mk, const std::string& ksn, const std::string& tskRand,
                             const std::string& tkekRand, const std::string& tcmackRand) const;
    // The AES-CMAC of a 64-byte block (128 hex digits, or 129 with the last
    // one ignored); empty for any other length or a bad key.
    std::string getCMAC_AES(const std::string& block, const std::string& key) const;
    // A KEK from a reader's UID: a 12-byte UID is first extended by its own
    // first 4 bytes; then AES-ECB of the UID under the BDK.
    std::string getKekFromUID(const std::string& uid, const std::string& bdk) const;

    // The check value of an AES key: the first 3 bytes of a zero block
    // enciphered under it; empty for a key of another length.
    static platform::Bytes keyCheckValue(const platform::Bytes& key);
    // Overwrites a secret's bytes before its buffer goes (a plain clear may
    // leave them in the released memory).
    static void wipe(platform::Bytes& secret);
    static void wipe(std::string& secret);
    // Every text and byte value of a record of one's own, nested ones too,
    // then the record is emptied.
    static void wipe(platform::Dictionary& record);

private:
    EmvDevice3_InjectMasterKeyUtility() = default;
};

}  // namespace trovix
