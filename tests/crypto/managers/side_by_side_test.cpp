// TSideBySide: threads handing in windows to be encoded together end with
// the bytes and chaining registers each would have coded alone, whatever
// their lengths, their keys and the number of coders; and managers that
// share one code files byte for byte as a manager alone does, in place and
// to new names.
#include "crypto/managers/side_by_side.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "crypto/cipher/blowfish.h"
#include "crypto/managers/cipher_manager.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

// Window lengths around the block, the piece and the window, so that lanes
// end at different steps.
const int64_t Lengths[] = {
    0, 1, 7, 8, 9, 4095, 4096, 4097, 8192, 9000, 65536, InPlaceWindowSize, InPlaceWindowSize + 3};

// One thread's work: windows of its message coded one after the other.
struct Writer {
    std::string Key;
    std::vector<int64_t> Windows;
    std::string Plain, Expected, Coded;
};

// The message coded alone, piece by piece, as a file's coder codes it.
std::string CodedAlone(const std::string& Key, const std::string& Plain) {
    std::unique_ptr<TCipher> Cipher = NewCipher(TCipher_Blowfish::Class(), Key);
    std::string Bytes = Plain;
    auto* Data = reinterpret_cast<uint8_t*>(Bytes.data());
    const auto Size = static_cast<int64_t>(Bytes.size());
    Cipher->BeginCoding(actEncode);
    for (int64_t Piece = 0; Piece < Size; Piece += ProcessPieceSize)
        Cipher->CodeChunk(Data + Piece, std::min(ProcessPieceSize, Size - Piece), actEncode);
    Cipher->EndCoding(actEncode);
    return Bytes;
}

TEST(SideBySideCoder, ThreadsHandingInWindowsEndAsIfEachCodedAlone) {
    struct Case {
        unsigned Threads, Coders, Lanes, Keys;
    };
    const Case Cases[] = {{1, 1, 1, 1},  {8, 1, 8, 1}, {8, 2, 4, 1},
                          {12, 1, 5, 3}, {7, 3, 2, 2}, {6, 1, 32, 1}};
    std::mt19937_64 Random(31);
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Threads << " threads, " << C.Coders << " coders of "
                                        << C.Lanes << " lanes, " << C.Keys << " keys");
        std::vector<Writer> Writers(C.Threads);
        for (size_t I = 0; I < Writers.size(); ++I) {
            Writer& W = Writers[I];
            W.Key = "key number " + std::to_string(I % C.Keys);
            // Windows of a file are whole blocks but for its last.
            for (int N = static_cast<int>(Random() % 4); N > 0; --N)
                W.Windows.push_back(Lengths[Random() % std::size(Lengths)] / 8 * 8);
            W.Windows.push_back(Lengths[Random() % std::size(Lengths)]);
            int64_t Total = 0;
            for (int64_t Window : W.Windows)
                Total += Window;
            W.Plain = test::RandomBytes(Random, static_cast<size_t>(Total));
            W.Expected = CodedAlone(W.Key, W.Plain);
        }
        TSideBySide Shared(C.Coders, C.Lanes);
        std::barrier Start(static_cast<std::ptrdiff_t>(C.Threads));
        std::vector<std::thread> Threads;
        for (Writer& W : Writers)
            Threads.emplace_back([&W, &Shared, &Start] {
                // A member, as a worker is: its windows are waited for.
                const TSideBySide::TMember Member(&Shared);
                std::unique_ptr<TCipher> Cipher = NewCipher(TCipher_Blowfish::Class(), W.Key);
                W.Coded = W.Plain;
                auto* Data = reinterpret_cast<uint8_t*>(W.Coded.data());
                Cipher->BeginCoding(actEncode);
                Start.arrive_and_wait();
                for (int64_t Window : W.Windows) {
                    Shared.Encode(*Cipher, Data, Window);
                    Data += Window;
                }
                Cipher->EndCoding(actEncode);
            });
        for (std::thread& Thread : Threads)
            Thread.join();
        for (size_t I = 0; I < Writers.size(); ++I)
            EXPECT_TRUE(Writers[I].Coded == Writers[I].Expected) << "thread " << I;
    }
}

// Managers sharing one coder, each on its own thread as the command line's
// workers are, write what a manager alone writes.
TEST(SideBySideCoder, ManagersSharingOneCodeFilesAsAManagerAlone) {
    test::TempDir Dir;
    test::StateHome State{Dir.File("state")};
    std::mt19937_64 Random(8);
    const size_t Sizes[] = {0, 9, 4097, 2 * InPlaceWindowSize + 5, InPlaceWindowSize, 3 << 20};
    std::vector<std::string> Plain;
    for (size_t Size : Sizes)
        Plain.push_back(test::RandomBytes(Random, Size));
    const auto Name = [&](const char* Kind, size_t I) {
        return Dir.File(std::string(Kind) + std::to_string(I));
    };

    std::vector<std::string> Expected;
    {
        TCipherManager Alone;
        Alone.InitKey("one key for all");
        for (size_t I = 0; I < Plain.size(); ++I) {
            test::WriteFile(Name("alone", I), Plain[I]);
            Alone.EncryptFile(Name("alone", I), "");
            Expected.push_back(test::ReadFile(Name("alone", I)));
        }
    }

    for (const bool InPlace : {true, false}) {
        SCOPED_TRACE(InPlace ? "in place" : "to new names");
        TSideBySide Shared(1, 6);
        std::vector<std::thread> Threads;
        for (size_t I = 0; I < Plain.size(); ++I) {
            test::WriteFile(Name("file", I), Plain[I]);
            Threads.emplace_back([&, I] {
                TCipherManager Manager;
                Manager.InitKey("one key for all");
                Manager.SideBySide = &Shared;
                Manager.EncryptFile(Name("file", I), InPlace ? "" : Name("coded", I));
            });
        }
        for (std::thread& Thread : Threads)
            Thread.join();
        for (size_t I = 0; I < Plain.size(); ++I)
            EXPECT_TRUE(test::ReadFile(Name(InPlace ? "file" : "coded", I)) == Expected[I])
                << Sizes[I] << " bytes";
    }
}

} // namespace
} // namespace quorvath
