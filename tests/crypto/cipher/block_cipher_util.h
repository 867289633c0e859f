// Helpers of the block-cipher tests: blocks through one of our ciphers or
// through Crypto++, the byte-order conversions between the two, published
// vectors as tables, and the interface of an independent implementation (an
// oracle) that the family driver checks every class against.
#pragma once

#include <cryptopp/algparam.h>
#include <cryptopp/argnames.h>
#include <cryptopp/cryptlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "crypto/cipher/cipher.h"
#include "support/test_support.h"

namespace quorvath::test {

// One block in place of a copy, through the cipher's block functions.
inline std::string CodeBlock(TCipher& Cipher, std::string Block, bool Encipher) {
    uint8_t* Bytes = reinterpret_cast<uint8_t*>(Block.data());
    if (Encipher)
        Cipher.EncipherBlock(Bytes);
    else
        Cipher.DecipherBlock(Bytes);
    return Block;
}

// Count blocks coded in cmECB in one call, which reaches the class's
// multi-block path.
inline std::string CodeEcb(TCipher& Cipher, const std::string& Data, bool Encipher) {
    std::string Out(Data.size(), '\0');
    const TCipherMode Mode = Cipher.Mode;
    Cipher.Mode = cmECB;
    if (Encipher)
        Cipher.EncipherBytes(Data.data(), Out.data(), static_cast<int64_t>(Data.size()));
    else
        Cipher.DecipherBytes(Data.data(), Out.data(), static_cast<int64_t>(Data.size()));
    Cipher.Mode = Mode;
    return Out;
}

// Keys the cipher with raw key bytes and no vector.
inline void InitWith(TCipher& Cipher, const std::string& Key) {
    Cipher.Init(Key.data(), static_cast<int64_t>(Key.size()), nullptr);
}

// The ContextSize bytes of the key schedule area.
inline std::string ContextOf(TCipher& Cipher) {
    return std::string(reinterpret_cast<const char*>(Cipher.Context()),
                       static_cast<size_t>(Cipher.ContextSize()));
}

// A block register (Vector, Feedback or Scratch) as bytes.
inline std::string RegisterOf(TCipher& Cipher, const uint8_t* Register) {
    return std::string(reinterpret_cast<const char*>(Register),
                       static_cast<size_t>(Cipher.BlockSize()));
}

// Bytes cut or padded with zeros to Size.
inline std::string ZeroPadded(std::string Bytes, size_t Size) {
    Bytes.resize(Size, '\0');
    return Bytes;
}

// The bytes of every 32-bit word in reverse order: our little-endian words
// against a peer's big-endian ones.
inline std::string SwapWords(std::string Bytes) {
    for (size_t At = 0; At + 4 <= Bytes.size(); At += 4) {
        std::swap(Bytes[At], Bytes[At + 3]);
        std::swap(Bytes[At + 1], Bytes[At + 2]);
    }
    return Bytes;
}

inline std::string Reversed(std::string Bytes) {
    std::reverse(Bytes.begin(), Bytes.end());
    return Bytes;
}

// One block through a Crypto++ cipher (Peer::Encryption or Peer::Decryption),
// with its default round count unless Rounds is given.
template <class Direction>
std::string CryptoppBlock(const std::string& Key, const std::string& Block, int Rounds = 0) {
    Direction Cipher;
    const auto* KeyBytes = reinterpret_cast<const CryptoPP::byte*>(Key.data());
    if (Rounds > 0)
        Cipher.SetKey(KeyBytes, Key.size(),
                      CryptoPP::MakeParameters(CryptoPP::Name::Rounds(), Rounds));
    else
        Cipher.SetKey(KeyBytes, Key.size());
    std::string Out(Block.size(), '\0');
    Cipher.ProcessBlock(reinterpret_cast<const CryptoPP::byte*>(Block.data()),
                        reinterpret_cast<CryptoPP::byte*>(Out.data()));
    return Out;
}

// A published vector: key, plain block and cipher block in hexadecimal, as
// published.
struct BlockVector {
    const char* Key;
    const char* Plain;
    const char* Cipher;
};

inline std::string AsPublished(std::string Bytes) {
    return Bytes;
}

// Each row against Crypto++ as published (so a typo in a row shows), then
// through our class, with the key and blocks as our class reads them.
template <class Peer>
void CheckPublishedVectors(TCipher& Ours, std::span<const BlockVector> Vectors,
                           std::string (*OurKey)(std::string) = &AsPublished,
                           std::string (*OurBlock)(std::string) = &AsPublished) {
    for (const BlockVector& Row : Vectors) {
        const std::string Key = FromHex(Row.Key), Plain = FromHex(Row.Plain),
                          Cipher = FromHex(Row.Cipher);
        SCOPED_TRACE(std::string("key ") + Row.Key + ", block " + Row.Plain);
        EXPECT_EQ(ToHex(CryptoppBlock<typename Peer::Encryption>(Key, Plain)), ToHex(Cipher))
            << "the row itself";
        InitWith(Ours, OurKey(Key));
        EXPECT_EQ(ToHex(CodeBlock(Ours, OurBlock(Plain), true)), ToHex(OurBlock(Cipher)));
        EXPECT_EQ(ToHex(CodeBlock(Ours, OurBlock(Cipher), false)), ToHex(OurBlock(Plain)));
    }
}

// An implementation of a class's algorithm outside this library (Crypto++,
// OpenSSL, or a model written from the algorithm), keyed with a key of up to
// MaxKeySize bytes as the class's Init keys it.
class BlockOracle {
  public:
    virtual ~BlockOracle() = default;
    // Whole blocks enciphered one after the other, as a freshly keyed
    // instance enciphers them; a keystream goes on from where it stopped.
    virtual std::string Encipher(const std::string& Blocks) = 0;
};

using OracleMaker = std::unique_ptr<BlockOracle> (*)(const std::string& Key);

// An oracle that enciphers one block at a time with the given function.
class BlockwiseOracle final : public BlockOracle {
  public:
    BlockwiseOracle(size_t BlockSize, std::function<std::string(const std::string&)> OneBlock)
        : BlockSize(BlockSize), OneBlock(std::move(OneBlock)) {}
    std::string Encipher(const std::string& Blocks) override {
        std::string Out;
        for (size_t At = 0; At + BlockSize <= Blocks.size(); At += BlockSize)
            Out += OneBlock(Blocks.substr(At, BlockSize));
        return Out;
    }

  private:
    size_t BlockSize;
    std::function<std::string(const std::string&)> OneBlock;
};

// A Crypto++ cipher keyed once, with its default round count unless Rounds is
// given; OurBlock turns our block into its block and back.
template <class Peer>
std::unique_ptr<BlockOracle> CryptoppOracle(const std::string& Key, int Rounds = 0,
                                            std::string (*OurBlock)(std::string) = &AsPublished) {
    auto Cipher = std::make_shared<typename Peer::Encryption>();
    const auto* KeyBytes = reinterpret_cast<const CryptoPP::byte*>(Key.data());
    if (Rounds > 0)
        Cipher->SetKey(KeyBytes, Key.size(),
                       CryptoPP::MakeParameters(CryptoPP::Name::Rounds(), Rounds));
    else
        Cipher->SetKey(KeyBytes, Key.size());
    return std::make_unique<BlockwiseOracle>(
        Peer::BLOCKSIZE, [Cipher, OurBlock](const std::string& Block) {
            std::string In = OurBlock(Block), Out(In.size(), '\0');
            Cipher->ProcessBlock(reinterpret_cast<const CryptoPP::byte*>(In.data()),
                                 reinterpret_cast<CryptoPP::byte*>(Out.data()));
            return OurBlock(Out);
        });
}

} // namespace quorvath::test
