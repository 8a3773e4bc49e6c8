// A certificate authority made at test time, for the loopback HTTPS servers:
// a fresh P-256 key and a self-signed CA certificate (valid from a day ago
// for a week), which issues server certificates for a host name (with the
// host name, and 127.0.0.1 for "localhost", as subject alternative names).
// The client under test is given `certificatePem()` as its only trusted CA;
// a second authority stands for a CA the client does not trust.
//
// Owned by the test; the certificates it issues are shared with whoever keeps
// them. Not thread-safe: issue certificates from one thread.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>

namespace simulators {

class SimulatedCertificateAuthority {
public:
    struct ServerCertificate {
        std::shared_ptr<X509> certificate;
        std::shared_ptr<EVP_PKEY> privateKey;
    };

    explicit SimulatedCertificateAuthority(std::string commonName = "Simulated Platform Test CA");
    ~SimulatedCertificateAuthority();
    SimulatedCertificateAuthority(const SimulatedCertificateAuthority&) = delete;
    SimulatedCertificateAuthority& operator=(const SimulatedCertificateAuthority&) = delete;

    // The CA certificate as PEM text.
    const std::string& certificatePem() const { return certificatePem_; }

    ServerCertificate issueServerCertificate(const std::string& hostName = "localhost");

private:
    std::shared_ptr<EVP_PKEY> key_;
    std::shared_ptr<X509> certificate_;
    std::string certificatePem_;
    long nextSerial_ = 2;
};

}  // namespace simulators
