// Times the current-protocol controller's unit work against OpenSSL in the
// same binary: building a payload command, enciphering it under a session
// token and splitting it into 213-byte blocks, for a 64-byte and a 2 KB
// command; and checking an enciphered 2 KB answer (deciphering, padding and
// CRC-8 check, status and length). The reference does the same CRC-8 with a
// table and the same DES-CBC with OpenSSL's EVP (triple DES with the key
// K K K, as single DES sits in OpenSSL's legacy provider). Prints each ratio
// (ours / reference, CPU time) at the end.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"

#include "bench/RatioReporter.h"
#include "bench/ReferenceCrc8.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using platform::Bytes;

constexpr std::size_t kBlockSize = 213;
const Bytes kToken = platform::bytesFromHex("13579BDF2468ACE0");

Bytes pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return b;
}

using bench::referenceCrc8;

// DES-CBC (zero vector, PKCS#7) through EVP as triple DES K K K.
Bytes evpDes(bool encrypt, const Bytes& data) {
    Bytes key;
    for (int i = 0; i < 3; ++i) key.insert(key.end(), kToken.begin(), kToken.end());
    const unsigned char iv[8] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_des_ede3_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0);
    Bytes out(data.size() + 8);
    int n = 0, m = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size()));
    const int ok = EVP_CipherFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(ok == 1 ? static_cast<std::size_t>(n + m) : 0);
    return out;
}

Bytes referenceUnit(const Bytes& data) {
    Bytes unit{0x82, 0x38, 0x00, static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())};
    unit.insert(unit.end(), data.begin(), data.end());
    unit.push_back(referenceCrc8(unit.data(), unit.size()));
    return unit;
}

std::vector<Bytes> split(const Bytes& whole) {
    std::vector<Bytes> blocks;
    for (std::size_t at = 0; at < whole.size(); at += kBlockSize)
        blocks.emplace_back(whole.begin() + static_cast<long>(at),
                            whole.begin() + static_cast<long>(std::min(whole.size(), at + kBlockSize)));
    return blocks;
}

// ---- build, encipher, split

void BM_Build_Ours(benchmark::State& state) {
    auto channel = trovix::CH3_GenericChannelController::sharedController();
    const Bytes data = pattern(static_cast<std::size_t>(state.range(0)));
    const platform::Dictionary command{{"apiCommandID", "8238"},
                                       {"apiCommandData", data},
                                       {"isEnabledChannelEncryption", true},
                                       {"sessionToken", platform::hexFromBytes(kToken)}};
    for (auto _ : state) {
        const Bytes unit = channel->getChannelData_C11(command).bytes("channelData").valueOr({});
        benchmark::DoNotOptimize(split(unit));
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * state.range(0));
}

void BM_Build_Reference(benchmark::State& state) {
    const Bytes data = pattern(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(split(evpDes(true, referenceUnit(data))));
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * state.range(0));
}

// ---- check an enciphered answer

const Bytes& encipheredAnswer() {
    static const Bytes answer = [] {
        Bytes unit = referenceUnit(pattern(2048));
        unit[0] = 0x02;  // a reader message: 0239
        unit[1] = 0x39;
        unit.back() = referenceCrc8(unit.data(), unit.size() - 1);
        return evpDes(true, unit);
    }();
    return answer;
}

void BM_CheckAnswer_Ours(benchmark::State& state) {
    auto main = trovix::EmvDevice3_MainController::sharedController();
    trovix::EmvDevice3_SessionTokenUtility::sharedInstance().setCurrentSessionToken(platform::hexFromBytes(kToken),
                                                                                     "bench");
    const Bytes& answer = encipheredAnswer();
    for (auto _ : state) benchmark::DoNotOptimize(main->validatePayloadCommand(answer, true));
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * answer.size()));
}

void BM_CheckAnswer_Reference(benchmark::State& state) {
    const Bytes& answer = encipheredAnswer();
    for (auto _ : state) {
        const Bytes plain = evpDes(false, answer);
        const bool ok = plain.size() >= 6 && referenceCrc8(plain.data(), plain.size() - 1) == plain.back() &&
                        (plain[2] & 0x0F) == 0 && plain.size() == (std::size_t{plain[3]} << 8 | plain[4]) + 6;
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(Bytes(plain.begin() + 5, plain.end() - 1));
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * answer.size()));
}

BENCHMARK(BM_Build_Ours)->Arg(64)->Arg(2048);
BENCHMARK(BM_Build_Reference)->Arg(64)->Arg(2048);
BENCHMARK(BM_CheckAnswer_Ours);
BENCHMARK(BM_CheckAnswer_Reference);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.printRatio("64-byte command: build, encipher, split vs OpenSSL", "BM_Build_Ours/64",
                        "BM_Build_Reference/64", 1.5);
    reporter.printRatio("2 KB command: build, encipher, split vs OpenSSL", "BM_Build_Ours/2048",
                        "BM_Build_Reference/2048");
    reporter.printRatio("2 KB enciphered answer check vs OpenSSL", "BM_CheckAnswer_Ours", "BM_CheckAnswer_Reference");
    std::printf("(ours also builds the records the driver passes on and keeps the answer for its repeat check)\n");
    benchmark::Shutdown();
    return 0;
}
