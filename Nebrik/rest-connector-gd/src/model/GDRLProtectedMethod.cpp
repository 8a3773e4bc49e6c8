/*
 * Adds date, digest and secret to a request and builds the signed login URL. A subclass appends
 * its own fields first and calls calcHash here last, which closes the chain and stores the digest
 * for serialize to write. Signing must therefore come before writing. The login URL uses its own
 * digest input and leaves the message chain alone, but shares the date and secret.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLProtectedMethod.h"

#include "Nebrik/common/src/CoreUtil.h"
#include "Platform/Crypto/Digest.h"
#include "Platform/Records/PercentEncoding.h"

#include <cctype>

namespace trovix {

void GDRLProtectedMethod::deserialize(const platform::Value& json) {
    dateTime_ = readKey(json, "dateTime");
    auto hashValue = readKey(json, "hash");
    // A hash object is created even when the key is missing, so hash() is not null after reading.
    hash_ = std::make_shared<GDRLHash>();
    if (hashValue) hash_->deserialize(*hashValue);
    GDJSONModel::deserialize(json);
}

platform::Dictionary& GDRLProtectedMethod::serialize() {
    platform::Dictionary& root = GDJSONModel::serialize();
    writeKey("dateTime", dateTime_);
    writeModel("hash", hash_.get());
    return root;
}

std::optional<std::string> GDRLProtectedMethod::calcHash() {
    // A date already set is kept; otherwise the current time is stored in the field, so that
    // serialize writes the same date that was signed.
    if (!dateTime_) dateTime_ = platform::Value(CoreUtil::getFormattedDateTime());
    hash_ = std::make_shared<GDRLHash>();
    // With chain "a:b", date "D" and secret "S" the input becomes ":a:b:D:S". Absent parts count
    // as empty text but keep their colon.
    std::string input = ":";
    input += hashString().value_or("");
    input += ":";
    input += textOf(dateTime_).value_or("");
    input += ":";
    input += secret_.value_or("");
    hash_->setMessageDigestAlgorithm(platform::Value("SHA_256"));
    hash_->setDigest(platform::Value(CoreUtil::generateSha256(input)));
    setHashString(input);
    return GDJSONModel::calcHash();
}

std::string GDRLProtectedMethod::sha512(const std::string& text) {
    const platform::Bytes digest = platform::Digest::hash(platform::DigestAlgorithm::SHA512, text);
    std::string hex = platform::hexFromBytes(digest);
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

// The order of the calls fixes the digest input: values T, K, R and date D with secret S give
// ":T:K:R:D:S". The date is used as it stands and not filled in here, unlike in calcHash. The
// algorithm name and the digest pass a null input, so they appear in the URL without being part of
// what is digested.
void GDRLProtectedMethod::getRedirectUrl(const std::string& loginUrl, const std::optional<std::string>& terminalId,
                                         const std::optional<std::string>& authenticationRequestKey,
                                         const std::optional<std::string>& redirectionURL) {
    std::string url = loginUrl;
    std::string input;
    appendParam(url, "terminalId", terminalId, &input);
    appendParam(url, "authenticationRequestKey", authenticationRequestKey, &input);
    appendParam(url, "redirectionURL", redirectionURL, &input);
    appendParam(url, "dateTime", textOf(dateTime_), &input);
    appendParam(url, "messageDigestAlgorithm", std::string("SHA_512"), nullptr);
    input += ":";
    input += secret_.value_or("");
    appendParam(url, "digest", sha512(input), nullptr);
    redirectURL_ = std::move(url);
}

// Starting from "login", a=1 gives "login?a=1" and then b=2 gives "login?a=1&b=2". An absent value
// still adds its colon to the digest input, which keeps the later values in position, and only the
// separator to the URL.
void GDRLProtectedMethod::appendParam(std::string& url, const std::string& name,
                                      const std::optional<std::string>& value, std::string* digestInput) {
    if (digestInput) {
        digestInput->append(":").append(value.value_or(""));
    }
    url += url.find('?') == std::string::npos ? "?" : "&";
    if (!name.empty() && value) {
        url += name;
        url += "=";
        url += platform::percentEncodeQueryComponent(*value);
    }
}

}  // namespace trovix
