// Independent digests the hash tests compare against: a textbook SHA (FIPS
// 180) for the algorithm no peer library still offers, and OpenSSL's digests,
// fetched from a library context of their own (default and legacy
// providers) so the tests leave OpenSSL's global state alone.
#pragma once

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/test_support.h"

namespace quorvath::test {

// SHA as FIPS 180 and FIPS 180-1 state it, one step at a time, with the
// interface of a Crypto++ hash: Rotate false gives the 1993 algorithm, true
// gives SHA-1 (and lets the tests check this code against Crypto++ first).
template <bool Rotate> class TextbookSHA {
  public:
    static constexpr unsigned DIGESTSIZE = 20;
    using Words = std::array<uint32_t, 5>;

    static constexpr Words StartWords = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                         0xC3D2E1F0};

    void Update(const uint8_t* Data, size_t Size) {
        Message.append(reinterpret_cast<const char*>(Data), Size);
    }
    void Final(uint8_t* Digest) {
        const Words H = Run(StartWords, Padded(Message, Message.size()));
        for (int I = 0; I < 5; ++I)
            for (int B = 0; B < 4; ++B)
                Digest[4 * I + B] = static_cast<uint8_t>(H[I] >> (24 - 8 * B));
        Message.clear();
    }
    void CalculateDigest(uint8_t* Digest, const uint8_t* Data, size_t Size) {
        Update(Data, Size);
        Final(Digest);
    }

    // Data with the 0x80 byte, zeros and the 64-bit big-endian bit count of
    // Counted bytes appended, to a whole number of blocks.
    static std::string Padded(std::string Data, uint64_t Counted) {
        Data.push_back('\x80');
        while (Data.size() % 64 != 56)
            Data.push_back('\0');
        for (int I = 7; I >= 0; --I)
            Data.push_back(static_cast<char>(static_cast<uint8_t>((Counted * 8) >> (8 * I))));
        return Data;
    }

    // The chaining words after compressing the whole blocks of Blocks.
    static Words Run(Words H, const std::string& Blocks) {
        for (size_t At = 0; At + 64 <= Blocks.size(); At += 64) {
            uint32_t W[80];
            for (int T = 0; T < 16; ++T) {
                W[T] = 0;
                for (int B = 0; B < 4; ++B)
                    W[T] = (W[T] << 8) | static_cast<uint8_t>(Blocks[At + 4 * T + B]);
            }
            for (int T = 16; T < 80; ++T) {
                const uint32_t X = W[T - 3] ^ W[T - 8] ^ W[T - 14] ^ W[T - 16];
                W[T] = Rotate ? Rotl(X, 1) : X;
            }
            uint32_t A = H[0], B = H[1], C = H[2], D = H[3], E = H[4];
            for (int T = 0; T < 80; ++T) {
                uint32_t F, K;
                if (T < 20) {
                    F = (B & C) | (~B & D);
                    K = 0x5A827999;
                } else if (T < 40) {
                    F = B ^ C ^ D;
                    K = 0x6ED9EBA1;
                } else if (T < 60) {
                    F = (B & C) | (B & D) | (C & D);
                    K = 0x8F1BBCDC;
                } else {
                    F = B ^ C ^ D;
                    K = 0xCA62C1D6;
                }
                const uint32_t Temp = Rotl(A, 5) + F + E + W[T] + K;
                E = D;
                D = C;
                C = Rotl(B, 30);
                B = A;
                A = Temp;
            }
            H[0] += A;
            H[1] += B;
            H[2] += C;
            H[3] += D;
            H[4] += E;
        }
        return H;
    }

  private:
    static uint32_t Rotl(uint32_t X, int N) { return (X << N) | (X >> (32 - N)); }

    std::string Message;
};

// A digest of OpenSSL.
class OpenSslOracle {
  public:
    // Name as OpenSSL knows it ("MD5", "SHA1", "RIPEMD160", "MD4").
    explicit OpenSslOracle(const char* Name) {
        static OSSL_LIB_CTX* Library = [] {
            OSSL_LIB_CTX* Context = OSSL_LIB_CTX_new();
            OSSL_PROVIDER_load(Context, "default");
            OSSL_PROVIDER_load(Context, "legacy"); // MD4 and RIPEMD-160 in some builds
            return Context;
        }();
        Md = EVP_MD_fetch(Library, Name, nullptr);
        Context = EVP_MD_CTX_new();
        if (Md && Context) EVP_DigestInit_ex(Context, Md, nullptr);
    }
    ~OpenSslOracle() {
        EVP_MD_CTX_free(Context);
        EVP_MD_free(Md);
    }
    OpenSslOracle(const OpenSslOracle&) = delete;
    OpenSslOracle& operator=(const OpenSslOracle&) = delete;

    bool Available() const { return Md && Context; }
    void Update(const void* Data, size_t Size) { EVP_DigestUpdate(Context, Data, Size); }
    // The digest; the oracle then starts over.
    std::string Final() {
        unsigned char Digest[EVP_MAX_MD_SIZE];
        unsigned Size = 0;
        EVP_DigestFinal_ex(Context, Digest, &Size);
        EVP_DigestInit_ex(Context, Md, nullptr);
        return std::string(reinterpret_cast<const char*>(Digest), Size);
    }

  private:
    EVP_MD* Md = nullptr;
    EVP_MD_CTX* Context = nullptr;
};

// The digest of Data under OpenSSL's Name, as hexadecimal text; empty when
// this OpenSSL does not have it.
inline std::string HexDigestOfOpenSsl(const char* Name, std::string_view Data) {
    OpenSslOracle Oracle(Name);
    if (!Oracle.Available()) return {};
    Oracle.Update(Data.data(), Data.size());
    return ToHex(Oracle.Final());
}

} // namespace quorvath::test
