// The independent implementations the cipher tests compare our classes
// against: models written from the algorithms where no peer library has
// them (Q128, SCOP, the SAFER schedules with the 40-bit key), and for every
// class the oracle with the key and byte-order conversion it needs.
#pragma once

#define OPENSSL_SUPPRESS_DEPRECATED
#include <cryptopp/3way.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/gost.h>
#include <cryptopp/idea.h>
#include <cryptopp/safer.h>
#include <cryptopp/shark.h>
#include <cryptopp/square.h>
#include <cryptopp/tea.h>
#include <cryptopp/twofish.h>
#include <openssl/blowfish.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "block_cipher_util.h"
#include "crypto/cipher/q128.h"
#include "crypto/cipher/scop.h"

namespace quorvath::test {

namespace q128 {

inline uint32_t Rol(uint32_t X, int N) {
    return (X << N) | (X >> (32 - N));
}
inline uint32_t Ror(uint32_t X, int N) {
    return (X >> N) | (X << (32 - N));
}
inline uint32_t Q(uint32_t X) {
    return Q128Table[X % 1024];
}

} // namespace q128

// Q128 as the algorithm is written.
struct Q128Model {
    uint32_t K[64];

    explicit Q128Model(std::string Key) {
        Key.resize(16, '\0');
        uint32_t X[4];
        std::memcpy(X, Key.data(), 16);
        for (int Pass = 1; Pass <= 19; ++Pass) {
            X[1] ^= q128::Q(X[0]), X[0] = q128::Ror(X[0], 10);
            X[2] ^= q128::Q(X[1]), X[1] = q128::Ror(X[1], 10);
            X[3] ^= q128::Q(X[2]), X[2] = q128::Ror(X[2], 10);
            X[0] ^= q128::Q(X[3]), X[3] = q128::Ror(X[3], 10);
            if (Pass >= 4) std::memcpy(K + 4 * (Pass - 4), X, 16);
        }
    }

    std::string Code(std::string Block, bool Decode) const {
        uint32_t A, B, C, D;
        std::memcpy(&A, Block.data(), 4);
        std::memcpy(&B, Block.data() + 4, 4);
        std::memcpy(&C, Block.data() + 8, 4);
        std::memcpy(&D, Block.data() + 12, 4);
        for (int I = 0; I < 16; ++I) {
            const int R = Decode ? 15 - I : I;
            const uint32_t* Sub = K + 4 * R;
            if (!Decode) {
                B ^= q128::Q(A) + Sub[0], A = q128::Rol(A, 10);
                C ^= q128::Q(B) + Sub[1], B = q128::Rol(B, 10);
                D ^= q128::Q(C) + Sub[2], C = q128::Rol(C, 10);
                A ^= q128::Q(D) + Sub[3], D = q128::Rol(D, 10);
            } else {
                D = q128::Ror(D, 10), A ^= q128::Q(D) + Sub[3];
                C = q128::Ror(C, 10), D ^= q128::Q(C) + Sub[2];
                B = q128::Ror(B, 10), C ^= q128::Q(B) + Sub[1];
                A = q128::Ror(A, 10), B ^= q128::Q(A) + Sub[0];
            }
        }
        std::memcpy(Block.data(), &A, 4);
        std::memcpy(Block.data() + 4, &B, 4);
        std::memcpy(Block.data() + 8, &C, 4);
        std::memcpy(Block.data() + 12, &D, 4);
        return Block;
    }
};

// SCOP as the algorithm is written, byte by byte and word by word, with none
// of the class's arrangements.
class ScopModel {
  public:
    explicit ScopModel(const std::string& Key) {
        const size_t N = std::min<size_t>(Key.size(), 48);
        uint8_t B[48] = {};
        for (size_t I = 0; I < N; ++I)
            B[I] = static_cast<uint8_t>(Key[I]);
        for (size_t I = N; I < 48; ++I)
            B[I] = static_cast<uint8_t>(B[I - N] + B[I - N + 1]);
        uint8_t Next = 1;
        for (size_t I = 0; I < 32; ++I)
            if (B[I] == 0) B[I] = Next++;

        auto Step = [&B](uint32_t(&Out)[4]) {
            uint32_t W[4], L[4];
            for (int K = 0; K < 4; ++K)
                W[K] = B[32 + 4 * K] | B[33 + 4 * K] << 8 | B[34 + 4 * K] << 16 |
                       static_cast<uint32_t>(B[35 + 4 * K]) << 24;
            for (int K = 0; K < 4; ++K) {
                const uint64_t H = W[K] >> 16, Lo = W[K] & 0xFFFF;
                const uint64_t P = B[8 * K] * H * H * H * H + B[8 * K + 1] * H * H * H +
                                   B[8 * K + 2] * H * H + B[8 * K + 3] * H + 1;
                const uint64_t R = B[8 * K + 4] * Lo * Lo * Lo * Lo + B[8 * K + 9] * Lo * Lo * Lo +
                                   B[8 * K + 14] * Lo * Lo + B[8 * K + 19] * Lo + 1;
                const uint32_t P32 = static_cast<uint32_t>(P), R32 = static_cast<uint32_t>(R);
                Out[K] = (P32 << 16) | (R32 & 0xFFFF);
                L[K] = (P32 & 0xFFFF0000) | (R32 >> 16);
            }
            const uint32_t New[4] = {(L[0] >> 16) | (L[3] << 16), (L[0] << 16) | (L[1] >> 16),
                                     (L[1] << 16) | (L[2] >> 16), (L[2] << 16) | (L[3] >> 16)};
            for (int K = 0; K < 4; ++K)
                for (int Byte = 0; Byte < 4; ++Byte)
                    B[32 + 4 * K + Byte] = static_cast<uint8_t>(New[K] >> (8 * Byte));
        };

        uint32_t Out[4];
        for (int I = 0; I < 8; ++I)
            Step(Out);
        size_t At = 3;
        for (int Group = 0; Group < 12; ++Group) {
            for (int I = 0; I < 8; ++I) {
                Step(Out);
                for (uint32_t Word : Out)
                    W[At++] = Word;
            }
            Step(Out);
        }
        Step(Out);
        const uint32_t S = Out[3];
        W[3 + (S & 127)] |= 1;
        W[0] = S >> 24;
        W[1] = (S >> 16) & 255;
    }

    std::string Code(std::string Block, bool Decode) {
        uint32_t I = W[0] & 255, J = W[1] & 255, T = W[3];
        for (size_t At = 0; At < Block.size(); At += 4) {
            uint32_t X;
            std::memcpy(&X, Block.data() + At, 4);
            const uint32_t Y = V(J);
            J = (J + (T & 255)) & 255;
            const uint32_t A = W[4 + I];
            const uint32_t Z = V(J);
            I = (I + 1) & 255;
            T = A + Z;
            V(J) = T;
            J = (J + (Z & 255)) & 255;
            X = Decode ? X - (Y + Z) : X + Y + Z;
            std::memcpy(Block.data() + At, &X, 4);
        }
        return Block;
    }

    uint32_t W[TCipher_SCOP::StateWords] = {};

  private:
    uint32_t& V(uint32_t K) { return W[132 + K]; }
};

// SAFER with the key schedule on the two nine-byte registers ka and kb, and
// the round structure of the published SAFER K-64: the 40-bit key extension
// has no peer, and the model checks itself against Crypto++ on the
// published variants.
class SaferModel {
  public:
    using Register = std::array<uint8_t, 9>;

    // K-64, K-128, SK-64, SK-128: ka the first eight key bytes, kb the next
    // eight when the key has more than eight, else ka; each with the XOR of
    // its eight bytes as the ninth.
    static SaferModel ForKey(const std::string& Key, int Rounds, bool Strengthened) {
        Register Ka{}, Kb{};
        for (size_t J = 0; J < 8; ++J) {
            Ka[J] = J < Key.size() ? static_cast<uint8_t>(Key[J]) : 0;
            Kb[J] = Key.size() > 8 ? (8 + J < Key.size() ? static_cast<uint8_t>(Key[8 + J]) : 0)
                                   : Ka[J];
            Ka[8] ^= Ka[J];
            Kb[8] ^= Kb[J];
        }
        return SaferModel(Ka, Kb, Rounds, Strengthened);
    }

    // The five key bytes b0 .. b4 extended to nine, in both registers.
    static Register FortyBitRegister(const std::string& Key) {
        Register B{};
        for (size_t J = 0; J < 5 && J < Key.size(); ++J)
            B[J] = static_cast<uint8_t>(Key[J]);
        B[5] = B[0] ^ B[2] ^ 0x81;
        B[6] = B[0] ^ B[3] ^ B[4] ^ 0x42;
        B[7] = B[1] ^ B[2] ^ B[4] ^ 0x24;
        B[8] = B[1] ^ B[3] ^ 0x18;
        return B;
    }

    SaferModel(Register Ka, Register Kb, int Rounds, bool Strengthened) : Rounds(Rounds) {
        for (int I = 0, Power = 1; I < 256; ++I, Power = Power * 45 % 257) {
            Exp[I] = static_cast<uint8_t>(Power & 0xFF);
            Log[Exp[I]] = static_cast<uint8_t>(I);
        }
        auto Rol = [](uint8_t X, int N) { return static_cast<uint8_t>((X << N) | (X >> (8 - N))); };
        Keys.push_back({});
        std::copy_n(Kb.begin(), 8, Keys.back().begin());
        for (uint8_t& Byte : Ka)
            Byte = Rol(Byte, 5);
        for (int I = 1; I <= Rounds; ++I) {
            for (int J = 0; J < 9; ++J) {
                Ka[J] = Rol(Ka[J], 6);
                Kb[J] = Rol(Kb[J], 6);
            }
            std::array<uint8_t, 8> Even{}, Odd{};
            for (int J = 0; J < 8; ++J) {
                const uint8_t A = Strengthened ? Ka[(J + 2 * I - 1) % 9] : Ka[J];
                const uint8_t B = Strengthened ? Kb[(J + 2 * I) % 9] : Kb[J];
                Even[J] = static_cast<uint8_t>(A + Exp[Exp[18 * I + J + 1]]);
                Odd[J] = static_cast<uint8_t>(B + Exp[Exp[18 * I + J + 10]]);
            }
            Keys.push_back(Even);
            Keys.push_back(Odd);
        }
    }

    std::string Encipher(std::string Block) const {
        uint8_t X[8];
        std::memcpy(X, Block.data(), 8);
        auto Pht = [](uint8_t& A, uint8_t& B) { // (a, b) -> (2a + b, a + b)
            B = static_cast<uint8_t>(B + A);
            A = static_cast<uint8_t>(A + B);
        };
        // XOR on bytes 0, 3, 4, 7 and addition on 1, 2, 5, 6.
        auto Mix = [&X](const std::array<uint8_t, 8>& K) {
            for (int J = 0; J < 8; ++J)
                X[J] = (J == 0 || J == 3 || J == 4 || J == 7) ? X[J] ^ K[J]
                                                              : static_cast<uint8_t>(X[J] + K[J]);
        };
        for (int R = 0; R < Rounds; ++R) {
            Mix(Keys[2 * R]);
            const std::array<uint8_t, 8>& K = Keys[2 * R + 1];
            for (int J = 0; J < 8; ++J)
                X[J] = (J == 0 || J == 3 || J == 4 || J == 7)
                           ? static_cast<uint8_t>(Exp[X[J]] + K[J])
                           : Log[X[J]] ^ K[J];
            Pht(X[0], X[1]), Pht(X[2], X[3]), Pht(X[4], X[5]), Pht(X[6], X[7]);
            Pht(X[0], X[2]), Pht(X[4], X[6]), Pht(X[1], X[3]), Pht(X[5], X[7]);
            Pht(X[0], X[4]), Pht(X[1], X[5]), Pht(X[2], X[6]), Pht(X[3], X[7]);
            const uint8_t T1 = X[1], T3 = X[3];
            X[1] = X[4], X[4] = X[2], X[2] = T1;
            X[3] = X[5], X[5] = X[6], X[6] = T3;
        }
        Mix(Keys[2 * Rounds]);
        std::memcpy(Block.data(), X, 8);
        return Block;
    }

  private:
    int Rounds;
    uint8_t Exp[256], Log[256];
    std::vector<std::array<uint8_t, 8>> Keys; // K1 .. K(2r+1)
};

// The oracle of every class, given a key of up to the class's MaxKeySize.
// Crypto++ takes keys of its fixed sizes and reads words big-endian where our
// classes read them little-endian; the conversions say how our key and
// blocks look to it.
namespace oracles {

inline std::unique_ptr<BlockOracle> ThreeWay(const std::string& Key) {
    return CryptoppOracle<CryptoPP::ThreeWay>(SwapWords(ZeroPadded(Key, 12)), 0, &SwapWords);
}

// Crypto++ refuses keys shorter than 4 bytes; the key bytes are taken
// cyclically, so the key repeated is the same key.
inline std::unique_ptr<BlockOracle> Blowfish(const std::string& Key) {
    std::string Repeated = Key;
    while (Repeated.size() < 4)
        Repeated += Key;
    return CryptoppOracle<CryptoPP::Blowfish>(Repeated);
}

// OpenSSL takes keys of any length from 1 byte on.
inline std::unique_ptr<BlockOracle> BlowfishOpenSsl(const std::string& Key) {
    auto Schedule = std::make_shared<BF_KEY>();
    BF_set_key(Schedule.get(), static_cast<int>(Key.size()),
               reinterpret_cast<const unsigned char*>(Key.data()));
    return std::make_unique<BlockwiseOracle>(8, [Schedule](const std::string& Block) {
        std::string Out(8, '\0');
        BF_ecb_encrypt(reinterpret_cast<const unsigned char*>(Block.data()),
                       reinterpret_cast<unsigned char*>(Out.data()), Schedule.get(), BF_ENCRYPT);
        return Out;
    });
}

inline std::unique_ptr<BlockOracle> Gost(const std::string& Key) {
    return CryptoppOracle<CryptoPP::GOST>(ZeroPadded(Key, 32));
}

inline std::unique_ptr<BlockOracle> Idea(const std::string& Key) {
    return CryptoppOracle<CryptoPP::IDEA>(ZeroPadded(Key, 16));
}

inline std::unique_ptr<BlockOracle> Q128(const std::string& Key) {
    return std::make_unique<BlockwiseOracle>(
        16,
        [Model = Q128Model(Key)](const std::string& Block) { return Model.Code(Block, false); });
}

// The plain schedule never reads the ninth register byte: the extended key's
// first eight bytes under Crypto++'s SAFER-K with 5 rounds.
inline std::unique_ptr<BlockOracle> SaferK40(const std::string& Key) {
    const SaferModel::Register B = SaferModel::FortyBitRegister(Key);
    return CryptoppOracle<CryptoPP::SAFER_K>(std::string(B.begin(), B.begin() + 8), 5);
}

inline std::unique_ptr<BlockOracle> SaferSK40(const std::string& Key) {
    const SaferModel::Register B = SaferModel::FortyBitRegister(Key);
    return std::make_unique<BlockwiseOracle>(
        8, [Model = SaferModel(B, B, 5, true)](const std::string& Block) {
            return Model.Encipher(Block);
        });
}

inline std::unique_ptr<BlockOracle> SaferK64(const std::string& Key) {
    return CryptoppOracle<CryptoPP::SAFER_K>(ZeroPadded(Key, 8), 6);
}

inline std::unique_ptr<BlockOracle> SaferSK64(const std::string& Key) {
    return CryptoppOracle<CryptoPP::SAFER_SK>(ZeroPadded(Key, 8), 6);
}

// Up to 8 bytes the key serves both halves, as an 8-byte key does in
// Crypto++.
inline std::unique_ptr<BlockOracle> SaferK128(const std::string& Key) {
    return CryptoppOracle<CryptoPP::SAFER_K>(ZeroPadded(Key, Key.size() <= 8 ? 8 : 16), 10);
}

inline std::unique_ptr<BlockOracle> SaferSK128(const std::string& Key) {
    return CryptoppOracle<CryptoPP::SAFER_SK>(ZeroPadded(Key, Key.size() <= 8 ? 8 : 16), 10);
}

// TCipher_SAFER: the strengthened variant its key length picks.
inline std::unique_ptr<BlockOracle> SaferByKeyLength(const std::string& Key) {
    if (Key.size() <= 5) return SaferSK40(Key);
    if (Key.size() <= 8) return SaferSK64(Key);
    return SaferSK128(Key);
}

inline std::unique_ptr<BlockOracle> Scop(const std::string& Key) {
    return std::make_unique<BlockwiseOracle>(
        128, [Model = std::make_shared<ScopModel>(Key)](const std::string& Block) {
            return Model->Code(Block, false);
        });
}

// Our key K stands for the published key K[1..15] K[0] (zero-padded to 16),
// and our block is the published block in reverse byte order.
inline std::string SharkPublishedKey(const std::string& Key) {
    const std::string Padded = ZeroPadded(Key, 16);
    return Padded.substr(1) + Padded[0];
}

inline std::unique_ptr<BlockOracle> Shark(const std::string& Key) {
    return CryptoppOracle<CryptoPP::SHARK>(SharkPublishedKey(Key), 0, &Reversed);
}

inline std::unique_ptr<BlockOracle> Square(const std::string& Key) {
    return CryptoppOracle<CryptoPP::Square>(ZeroPadded(Key, 16));
}

inline std::unique_ptr<BlockOracle> Tea(const std::string& Key) {
    return CryptoppOracle<CryptoPP::TEA>(SwapWords(ZeroPadded(Key, 16)), 16, &SwapWords);
}

inline std::unique_ptr<BlockOracle> Xtea(const std::string& Key) {
    return CryptoppOracle<CryptoPP::XTEA>(SwapWords(ZeroPadded(Key, 16)), 16, &SwapWords);
}

// Crypto++ takes 16-, 24- and 32-byte keys: ours zero-padded the same way.
inline std::unique_ptr<BlockOracle> Twofish(const std::string& Key) {
    return CryptoppOracle<CryptoPP::Twofish>(ZeroPadded(Key, Key.size() <= 16   ? 16
                                                             : Key.size() <= 24 ? 24
                                                                                : 32));
}

} // namespace oracles

} // namespace quorvath::test
