/*
 * Builds a small certificate chain in memory with OpenSSL. The constructor makes the CA key, signs
 * a certificate with it and keeps its PEM text; each later issue makes a new key and a certificate
 * signed by the CA key. Both paths share makeCertificate for the common fields, then set the
 * issuer, add extensions and sign last, because the signature covers all that was set before.
 * Failed checks throw std::runtime_error.
 */
#include "Simulators/SimulatedCertificateAuthority.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace simulators {

namespace {

constexpr long kOneDay = 24L * 60 * 60;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("SimulatedCertificateAuthority: ") + what);
}

std::shared_ptr<EVP_PKEY> makeKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    check(key != nullptr, "key generation failed");
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

// OpenSSL takes the issuer before the subject, the reverse of this function's order. The context
// is needed for values worked out from a certificate: "hash" reads the subject's public key and
// "keyid" the issuer's key identifier.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "bad extension");
    check(X509_add_ext(certificate, extension, -1) == 1, "cannot add extension");
    // X509_add_ext stores its own copy, so this one must be freed here.
    X509_EXTENSION_free(extension);
}

// Returns an unsigned certificate without an issuer; the caller has to add both.
std::shared_ptr<X509> makeCertificate(EVP_PKEY* subjectKey, const std::string& commonName, long serial) {
    std::shared_ptr<X509> certificate(X509_new(), X509_free);
    check(certificate != nullptr, "out of memory");
    X509* x = certificate.get();
    // Versions count from 0, so 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(x, 2) == 1, "version");
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Starting a day back lets a client whose clock is somewhat behind accept the certificate.
    X509_gmtime_adj(X509_getm_notBefore(x), -kOneDay);
    X509_gmtime_adj(X509_getm_notAfter(x), 7 * kOneDay);
    check(X509_set_pubkey(x, subjectKey) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    return certificate;
}

}  // namespace

SimulatedCertificateAuthority::SimulatedCertificateAuthority(std::string commonName) : key_(makeKey()) {
    certificate_ = makeCertificate(key_.get(), commonName, 1);
    X509* x = certificate_.get();
    check(X509_set_issuer_name(x, X509_get_subject_name(x)) == 1, "issuer");
    addExtension(x, x, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, x, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Issued certificates copy this identifier into their authority key identifier; without it
    // "keyid:always" fails.
    addExtension(x, x, NID_subject_key_identifier, "hash");
    // X509_sign returns the signature's size, not 1, so success is anything above 0.
    check(X509_sign(x, key_.get(), EVP_sha256()) > 0, "signing the CA");

    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    check(bio && PEM_write_bio_X509(bio.get(), x) == 1, "writing PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The data belong to the BIO and have no closing zero, so they are copied by size before it is
    // freed.
    certificatePem_.assign(data, static_cast<std::size_t>(size));
}

SimulatedCertificateAuthority::~SimulatedCertificateAuthority() = default;

SimulatedCertificateAuthority::ServerCertificate SimulatedCertificateAuthority::issueServerCertificate(
    const std::string& hostName) {
    ServerCertificate issued;
    issued.privateKey = makeKey();
    // The CA has serial 1, so issued certificates get 2, 3 and so on, unique under this issuer.
    issued.certificate = makeCertificate(issued.privateKey.get(), hostName, nextSerial_++);
    X509* x = issued.certificate.get();
    check(X509_set_issuer_name(x, X509_get_subject_name(certificate_.get())) == 1, "issuer");
    std::string alternativeNames = "DNS:" + hostName;
    if (hostName == "localhost") alternativeNames += ",IP:127.0.0.1";
    addExtension(x, certificate_.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(x, certificate_.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(x, certificate_.get(), NID_ext_key_usage, "serverAuth");
    addExtension(x, certificate_.get(), NID_subject_alt_name, alternativeNames.c_str());
    addExtension(x, certificate_.get(), NID_authority_key_identifier, "keyid:always");
    check(X509_sign(x, key_.get(), EVP_sha256()) > 0, "signing the server certificate");
    return issued;
}

}  // namespace simulators
