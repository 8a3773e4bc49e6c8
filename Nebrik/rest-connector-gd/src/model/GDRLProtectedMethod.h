// Base of every signed gateway request. Signing (`calcHash`, reached after
// the subclasses have chained their fields) wraps the chain as
// ":" chain ":" dateTime ":" secret, digests it with SHA-256 into a new
// `GDRLHash` and returns that digest input. It also builds the signed URL of
// the hosted login page (SHA-512).
//
// The secret, the digest input and the signed login URL live only on the
// object: never written to the JSON, a log line or a dump.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLHash.h"

#include <memory>

namespace trovix {

class GDRLProtectedMethod : public GDJSONModel {
public:
    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    // 128 lower-case hex digits of the text's UTF-8 bytes.
    static std::string sha512(const std::string& text);
    // Sets `redirectURL` to the login page URL with the parameters
    // terminalId, authenticationRequestKey, redirectionURL, dateTime,
    // messageDigestAlgorithm ("SHA_512") and digest, values query-encoded.
    void getRedirectUrl(const std::string& loginUrl, const std::optional<std::string>& terminalId,
                        const std::optional<std::string>& authenticationRequestKey,
                        const std::optional<std::string>& redirectionURL);
    // Adds "?" or "&" and name=value (value query-encoded) to the URL, and
    // ":" value, unencoded, to the digest input when one is given.
    static void appendParam(std::string& url, const std::string& name, const std::optional<std::string>& value,
                            std::string* digestInput);

    GD_FIELD(dateTime, setDateTime)
    const std::shared_ptr<GDRLHash>& hash() const { return hash_; }
    void setHash(std::shared_ptr<GDRLHash> hash) { hash_ = std::move(hash); }
    const std::optional<std::string>& secret() const { return secret_; }
    void setSecret(std::optional<std::string> secret) { secret_ = std::move(secret); }
    const std::optional<std::string>& redirectURL() const { return redirectURL_; }
    void setRedirectURL(std::optional<std::string> url) { redirectURL_ = std::move(url); }

private:
    Field dateTime_;
    std::shared_ptr<GDRLHash> hash_;
    std::optional<std::string> secret_;
    std::optional<std::string> redirectURL_;
};

}  // namespace trovix
