// Helpers of the block-cipher tests: one block through one of our ciphers or
// through Crypto++, and the byte-order conversion between the two.
#pragma once

#include <cryptopp/algparam.h>
#include <cryptopp/argnames.h>
#include <cryptopp/cryptlib.h>

#include <cstdint>
#include <string>

#include "crypto/cipher/cipher.h"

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

inline void InitWith(TCipher& Cipher, const std::string& Key) {
    Cipher.Init(Key.data(), static_cast<int64_t>(Key.size()), nullptr);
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

} // namespace quorvath::test
