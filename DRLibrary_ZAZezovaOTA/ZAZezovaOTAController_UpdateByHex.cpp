// The update from a hex image: the preparation of every image of the text
// when the reader's device information has arrived (fresh PLK and MACK per
// image, the blocks enciphered afresh and MACed, the keys wrapped under the
// reader's KEK from its UID and the app's base key), the check that chooses
// the first image fitting the reader, and the delayed start of that check
// after the reader has entered update mode.
//
// On the controller's queue. No key, base key or key check value reaches a
// log line; the key sets of images that are not chosen are dropped (and so
// wiped) when the choice is made.
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAController.h"

#include "DRLibrary_ZAZezovaOTA/ReadHexFile/derovOTA_DecodedHexClass.h"
#include "DRLibrary_ZAZezovaOTA/ReadHexFile/derovOTA_HexHandler.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_CmdTempData.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAResult.h"
#include "DRLibrary_ZAZezovaOTA/derovOTA_UtilityController.h"
#include "Platform/Crypto/SecureWipe.h"
#include "Platform/Dispatch/Scheduler.h"

#include <chrono>

namespace trovix {

namespace {

using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

derovOTA_UtilityController& util() { return derovOTA_UtilityController::sharedInstance(); }

// Closes an Intel HEX file. A text holding several images is divided at this record.
constexpr std::string_view kEndRecord = ":00000001FF";

bool isBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

Array textArray(const std::vector<std::string>& pieces) {
    Array out;
    for (const auto& p : pieces) out.push_back(Value(p));
    return out;
}

}  // namespace

bool ZAZezovaOTAController::isOtaOperation_UpdateByHex() const {
    return ota::isUpdateByHexOperation(getOperationCode_UserSelected());
}

// ---------------------------------------------------------------- preparation

bool ZAZezovaOTAController::getHexFileFromBundle(const std::string& hexText) {
    // Splits the text into images and prepares every one before the reader is asked anything
    // further. One bad image fails the whole text: an error is reported, false is returned, and no
    // prepared image is kept.
    if (hexText.find(kEndRecord) == std::string::npos) {
        triggerOnError(ZAZezovaOTAResult_Failed, "Invalid hex file (04)");
        return false;
    }
    // Earlier images are dropped at once and the new ones stored only after the last has
    // succeeded, so a failure part way leaves the list empty instead of half filled.
    multipleDecodedHexArray_.clear();
    std::vector<std::string> images;
    for (std::size_t at = 0; at < hexText.size();) {
        const auto end = hexText.find(kEndRecord, at);
        const std::string piece = hexText.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The end record was cut off by the split and is put back, so each piece is a complete hex
        // text again. Line breaks after the last end record form a blank piece, which is skipped.
        if (!isBlank(piece)) images.push_back(piece + std::string(kEndRecord));
        if (end == std::string::npos) break;
        at = end + kEndRecord.size();
    }
    const std::string uid = deviceInfoDict().text("uid").valueOr("");
    std::string bdk = completeActionDataDict_.dictionary(ota::kKey_UserOtaInputDict).valueOr({}).text("dekBDK").valueOr("");
    // Wipes this local copy of the base key on every way out, including the error returns inside
    // the loop.
    const platform::WipeOnExit wipeBdk(bdk);

    std::vector<std::shared_ptr<derovOTA_DecodedHexClass>> prepared;
    for (const std::string& text : images) {
        std::optional<std::vector<derovOTA_FWBlock>> blocks;
        std::optional<Bytes> fileMac;
        std::string info;
        if (!derovOTA_HexHandler::readHexFile(text, std::nullopt, std::nullopt, 512, blocks, fileMac, info) || !blocks) {
            triggerOnError(ZAZezovaOTAResult_Failed, "Invalid hex file (03)");
            return false;
        }
        // Each image gets a key set of its own, so dropping an image later also drops the keys
        // that protect it.
        auto keys = std::make_shared<derovOTA_OTAByHexUtility>();
        if (!keys->generateKEK(uid, bdk)) {
            triggerOnError(ZAZezovaOTAResult_Failed, "Invalid uid");
            return false;
        }
        keys->generatePLK();
        keys->generateMACK();
        Bytes plk = util().hexStringToBytes(keys->PLK());
        Bytes mack = util().hexStringToBytes(keys->MACK());
        // These binary copies live for one turn of the loop and are wiped at its end or on an
        // early return.
        const platform::WipeOnExit wipePlk(plk);
        const platform::WipeOnExit wipeMack(mack);

        auto image = std::make_shared<derovOTA_DecodedHexClass>();
        // The chain starts from eight zero bytes for each image; it does not run on from the image
        // before.
        Bytes iv(8, 0x00);
        Bytes whole;
        for (std::size_t i = 0; i < blocks->size(); ++i) {
            const auto& clear = (*blocks)[i].enc_data();
            const Bytes enciphered = clear ? util().encrypt_TDES(*clear, plk, iv, true) : Bytes{};
            // The MAC is taken over the enciphered block, not the clear one. A block without data,
            // or one whose encryption failed, leaves both results empty.
            const Bytes mac = enciphered.empty() ? Bytes{} : util().ANSI_X9_19(enciphered, mack);
            // This check must stay ahead of the chaining below, which steps back 8 bytes from the
            // end and would leave an empty buffer. The message carries the block's index, counted
            // from 0.
            if (enciphered.empty() || mac.empty()) {
                triggerOnError(ZAZezovaOTAResult_Failed, "Invalid hex file (02-" + std::to_string(i) + ")");
                return false;
            }
            // The blocks form one chain: each starts from the last 8 bytes of
            // the one before.
            iv.assign(enciphered.end() - 8, enciphered.end());
            whole.insert(whole.end(), enciphered.begin(), enciphered.end());
            image->Array_EncFW.push_back(util().nsDataToHexString(enciphered));
            image->Array_FWBlockMAC.push_back(util().nsDataToHexString(mac));
        }
        // One MAC over all enciphered blocks joined together, separate from the per-block MACs; it
        // is stored for the signing step.
        image->macForSignFWString = util().nsDataToHexString(util().ANSI_X9_19(whole, mack));
        image->macFromHexFile = fileMac ? util().nsDataToHexString(*fileMac) : std::string();
        image->record07RawHexString = info;
        image->objOTAByHexUtility = std::move(keys);
        prepared.push_back(std::move(image));
    }
    multipleDecodedHexArray_ = std::move(prepared);
    return true;
}

// ---------------------------------------------------------------- the choice

bool ZAZezovaOTAController::isValidMcuInfo(std::string& error, const std::string& twoByteMcuInfoValue) const {
    // Compares the reader's MCU identifier with one from the image, by their first four hex
    // digits. With reader 0102 and image 0201 the error is "F0102H0201"; M0000 stands in for the
    // side that names none. If neither side names an MCU, the image is accepted.
    const std::string reader = recordText("FwData_McuInfo");
    const std::string& image = twoByteMcuInfoValue;
    auto firstByteFits = [](const std::string& id) { return id.compare(0, 2, "01") == 0 || id.compare(0, 2, "02") == 0; };
    error.clear();
    if (!reader.empty() && !image.empty()) {
        if (reader.substr(0, 4) == image.substr(0, 4)) return true;
        error = "F" + reader + "H" + image;
        return false;
    }
    if (!reader.empty()) {
        // An image that names no MCU is accepted for readers of the 01 and 02 families; a reader
        // such as 0305 is refused with "F0305M0000".
        if (firstByteFits(reader)) return true;
        error = "F" + reader + "M0000";
        return false;
    }
    if (!image.empty()) {
        // An image that names its MCU fits a reader that names none only
        // for the 02 family: a 01 image needs a reader that says it is one.
        if (image.compare(0, 2, "02") == 0) return true;
        error = "M0000H" + image;
        return false;
    }
    return true;
}

void ZAZezovaOTAController::scheduleCheckEncHexInfoString() {
    // Scheduling again makes an older pending check stale, because its number no longer matches
    // the counter.
    const std::uint64_t generation = ++hexCheckGeneration_;
    platform::Scheduler::current()->mainQueue().postAfter(
        std::chrono::milliseconds(1500), [self = shared_from_this(), generation] {
            // The delay runs on the main queue, but the check has to run on the controller's
            // queue. The conditions are tested there, after the wait, since the operation may have
            // been stopped or replaced meanwhile. The captured pointer keeps the controller alive
            // until then.
            self->post([self, generation] {
                if (generation != self->hexCheckGeneration_ || self->isCalledStop_ || !self->isOtaOperation_UpdateByHex())
                    return;
                self->OtaAction_FirmwareCmd_CheckEncHexInfoString();
            });
        });
}

void ZAZezovaOTAController::OtaAction_FirmwareCmd_CheckEncHexInfoString() {
    // Recorded before the command goes out, so that the reader's reply is matched to this step and
    // leads on to setting the PLK.
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_CheckEncHexInfoString");
    if (multipleDecodedHexArray_.empty()) return;
    const bool firmware = getOperationCode_UserSelected() == ota::kOtaOperation_UpdateFirmware_UpdateByHex_UserSelected;
    const unsigned incompatible = firmware ? ZAZezovaOTAResult_IncompatibleFirmwareHex : ZAZezovaOTAResult_IncompatibleConfigHex;
    const std::string kind = firmware ? "firmware" : "config";
    const std::string type = getTlvFormatFWType();
    std::string mcuErrors;
    std::string lastFailure;
    // Images are tried in the order of the text and the first that fits is taken. A misfit is
    // noted and the search goes on; if none fits, the last noted failure is the one reported.
    for (const auto& image : multipleDecodedHexArray_) {
        const Dictionary info = util().decodeTlv(image->record07RawHexString);
        if (!info.contains("DF861D") || !info.contains("DF861E")) {
            lastFailure = "The input " + kind + " hex is not valid. (01)";
            continue;
        }
        if (info.text("DF861E").valueOr("") != type) {
            lastFailure = "The input " + kind + " hex is not compatible with the device. (01)";
            continue;
        }
        std::string error;
        bool fits = false;
        const std::string list = info.text("DF863E").valueOr("");
        if (!list.empty()) {
            // The list packs two-byte identifiers as four hex digits each: "02010202" is tried as
            // 0201 and then 0202, and one match is enough. Digits left over at the end are
            // ignored.
            for (std::size_t at = 0; at + 4 <= list.size() && !fits; at += 4) fits = isValidMcuInfo(error, list.substr(at, 4));
        } else {
            // Without a list the single identifier is used. If that is absent too, the empty text
            // makes the check judge the reader's side alone.
            fits = isValidMcuInfo(error, info.text("DF8629").valueOr(""));
        }
        if (!fits) {
            // MCU errors are collected across the images, so the final message can show several
            // mismatches in a row, whereas the other failures replace one another.
            mcuErrors += error;
            lastFailure = "The input " + kind + " hex is not compatible with the device. (" + mcuErrors + ")";
            continue;
        }

        // The chosen image: its info goes to the reader as it stands.
        Bytes command = *util().getTlvData("DD", "00000000");
        for (const auto& item : {util().getTlvData("DF2F", "8CBE"), util().getTlvData("DF6B", type)})
            command.insert(command.end(), item->begin(), item->end());
        const Bytes raw = util().hexStringToBytes(image->record07RawHexString);
        command.insert(command.end(), raw.begin(), raw.end());
        // Everything the later steps need from the chosen image is stored before the command is
        // sent, because its completion starts the key and block steps.
        tempSendBlockDataDict_.set("Array_EncFW", Value(textArray(image->Array_EncFW)));
        tempSendBlockDataDict_.set("Array_FWBlockMAC", Value(textArray(image->Array_FWBlockMAC)));
        completeActionDataDict_.remove("macForSignFWString");
        completeActionDataDict_.remove("macFromHexFile");
        completeActionDataDict_.set("macForSignFWString", Value(image->macForSignFWString));
        completeActionDataDict_.set("macFromHexFile", Value(image->macFromHexFile));
        // This second owner keeps the chosen key set alive when the list is cleared below.
        finalOTAByHexUtility_ = image->objOTAByHexUtility;
        // The other images' key sets go with them.
        multipleDecodedHexArray_.clear();
        // The clear has destroyed the list the loop walks over and the image it refers to, so from
        // here on only the separately built command may be used, and the loop must be left at
        // once.
        sendTlvCommandBytes(std::move(command));
        return;
    }
    // No image fitted, so the prepared images and their key sets are dropped before the error is
    // reported.
    multipleDecodedHexArray_.clear();
    triggerOnError(incompatible, lastFailure);
}

}  // namespace trovix
