// The program's file and text format end to end, against an independent
// coding over Crypto++'s Blowfish and RIPEMD-256: key = RIPEMD-256 of the
// pass phrase, vector = E(FF..FF), then cmCTS (C = E(P ^ F); F = C ^ F;
// a partial last block is XORed with E(F)).
#include <gtest/gtest.h>

#include <cryptopp/base64.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/filters.h>
#include <cryptopp/ripemd.h>

#include <filesystem>
#include <random>

#include "crypto/managers/cipher_manager.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

// Data is a copy, coded in place and returned at its own length, since the mode adds no padding.
// The whole 32-byte digest serves as the Blowfish key, so a pass phrase of any length, even an
// empty one, gives a valid key.
std::string ReferenceEncrypt(const std::string& PassPhrase, std::string Data) {
    CryptoPP::byte Key[32];
    CryptoPP::RIPEMD256().CalculateDigest(
        Key, reinterpret_cast<const CryptoPP::byte*>(PassPhrase.data()), PassPhrase.size());
    CryptoPP::BlowfishEncryption Blowfish(Key, sizeof Key);
    CryptoPP::byte F[8], C[8];
    // The vector is not stored with the data: it follows from the key alone, which is why the
    // coded text is exactly as long as the plain one.
    std::memset(F, 0xFF, 8);
    Blowfish.ProcessBlock(F);
    auto* P = reinterpret_cast<CryptoPP::byte*>(Data.data());
    size_t At = 0;
    // Only whole blocks are taken here. With 4097 bytes the loop runs 512 times and leaves At at
    // 4096, one byte short of the end; below 8 bytes it never runs.
    for (; At + 8 <= Data.size(); At += 8) {
        for (int I = 0; I < 8; ++I)
            C[I] = P[At + I] ^ F[I];
        Blowfish.ProcessBlock(C);
        // F gathers every coded block by XOR instead of being replaced by the last one, which is
        // where this mode departs from plain CBC.
        for (int I = 0; I < 8; ++I) {
            P[At + I] = C[I];
            F[I] ^= C[I];
        }
    }
    // With 7 bytes the tail is XORed with the first 7 bytes of E(vector). When the length is a
    // multiple of 8, C is computed but no byte takes it.
    Blowfish.ProcessBlock(F, C);
    for (size_t I = At; I < Data.size(); ++I)
        P[I] ^= C[I - At];
    return Data;
}

std::string ReferenceBase64(const std::string& Bytes) {
    std::string Text;
    // The source pumps everything through in its constructor, so Text is complete on the next
    // line. It also owns the encoder and the sink. The false keeps line breaks out of the output.
    CryptoPP::StringSource(Bytes, true,
                           new CryptoPP::Base64Encoder(new CryptoPP::StringSink(Text), false));
    return Text;
}

class FileFormat : public ::testing::Test {
  protected:
    test::TempDir Dir;
    TCipherManager Manager;
    std::mt19937_64 Random{20261215};
};

TEST_F(FileFormat, EncryptFileWritesTheReferenceBytesAndDecryptFileRestores) {
    // Sizes on both sides of the 8-byte block and the 4096-byte piece. The last one ends 13 bytes
    // past 1 MiB, that is one whole block and a 5-byte tail.
    const size_t Sizes[] = {0, 1, 7, 8, 9, 4095, 4096, 4097, 10000, (1 << 20) + 13};
    for (size_t Size : Sizes) {
        const std::string Pass = test::RandomBytes(Random, Random() % 40);
        const std::string Plain = test::RandomBytes(Random, Size);
        const std::string Expected = ReferenceEncrypt(Pass, Plain);
        Manager.InitKey(Pass);

        test::WriteFile(Dir.File("plain"), Plain);
        Manager.EncryptFile(Dir.File("plain"), Dir.File("coded")); // to a new name
        ASSERT_EQ(test::ReadFile(Dir.File("coded")), Expected) << "size " << Size;
        Manager.DecryptFile(Dir.File("coded"), Dir.File("back"));
        ASSERT_EQ(test::ReadFile(Dir.File("back")), Plain) << "size " << Size;

        Manager.EncryptFile(Dir.File("plain"), ""); // in place
        ASSERT_EQ(test::ReadFile(Dir.File("plain")), Expected) << "size " << Size;
        // At this point "plain" holds the coded bytes; naming it as both source and destination
        // must work like the empty destination above.
        Manager.DecryptFile(Dir.File("plain"), Dir.File("plain"));
        ASSERT_EQ(test::ReadFile(Dir.File("plain")), Plain) << "size " << Size;
    }
}

TEST_F(FileFormat, EncryptTextIsTheBase64OfTheReferenceBytes) {
    for (size_t Size : {1u, 5u, 8u, 100u, 5000u}) {
        const std::string Text = test::RandomBytes(Random, Size);
        Manager.InitKey("password file");
        const std::string Coded = Manager.EncryptText(Text);
        EXPECT_EQ(Coded, ReferenceBase64(ReferenceEncrypt("password file", Text)));
        EXPECT_EQ(Manager.DecryptText(Coded), Text);
        // A line end after the Base64 text must not change the decoded bytes.
        EXPECT_EQ(Manager.DecryptText(Coded + "\r\n"), Text);
    }
    EXPECT_EQ(Manager.EncryptText(""), "");
}

// A sparse file just over 4 GiB coded in place with the real cipher: the
// coding goes through the last byte, and decoding restores it.
TEST(SlowFileFormat, AFileOver4GiBIsCodedThroughItsLastByte) {
    test::TempDir Dir;
    const std::string Name = Dir.File("large");
    // Cut to 32 bits this size would be 5, so a narrow counter would stop almost at once. The 5
    // extra bytes also give a partial last block.
    const uintmax_t Size = (uintmax_t(1) << 32) + 5;
    test::WriteFile(Name, "");
    std::filesystem::resize_file(Name, Size);
    auto Tail = [&] {
        // The last 13 bytes are the final whole block and the 5-byte tail. Counting from the end
        // keeps the offset small however wide long is.
        FILE* File = std::fopen(Name.c_str(), "rb");
        std::fseek(File, -13, SEEK_END);
        std::string Bytes(13, '\0');
        EXPECT_EQ(std::fread(Bytes.data(), 1, 13, File), 13u);
        std::fclose(File);
        return Bytes;
    };
    TCipherManager Manager;
    Manager.InitKey("large");
    Manager.EncryptFile(Name, "");
    EXPECT_EQ(std::filesystem::file_size(Name), Size);
    EXPECT_NE(Tail(), std::string(13, '\0'));
    Manager.DecryptFile(Name, "");
    EXPECT_EQ(Tail(), std::string(13, '\0'));
}

} // namespace
} // namespace quorvath
