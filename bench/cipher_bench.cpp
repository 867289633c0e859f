// Blowfish coding speed, ours beside OpenSSL's and Crypto++'s, in one run:
// our cmCTS (the program's mode) against the peers' CBC over the same 64 MiB,
// 4096 bytes per call as the stream driver codes a file, and the program's
// whole file path (TCipherManager on a page-cached 256 MiB file). A summary
// with MB/s (10^6 bytes per second of CPU time) and the ratios ours/peer is
// printed at the end.
#include <benchmark/benchmark.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/modes.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <unistd.h>
#include <x86intrin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/cipher/blowfish.h"
#include "crypto/files/file_stream.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/protection/protection.h"

namespace {

using namespace quorvath;

constexpr size_t BufferBytes = size_t{64} << 20;
constexpr size_t FileBytes = size_t{256} << 20;
constexpr size_t Piece = static_cast<size_t>(ProcessPieceSize);
constexpr size_t KeyBytes = 32; // the program's key: a RipeMD-256 digest

const uint8_t Key[KeyBytes] = {0x4B, 0x65, 0x79, 0x20, 0x6F, 0x66, 0x20, 0x74, 0x68, 0x65, 0x20,
                               0x62, 0x65, 0x6E, 0x63, 0x68, 0x6D, 0x61, 0x72, 0x6B, 0x2C, 0x20,
                               0x33, 0x32, 0x20, 0x62, 0x79, 0x74, 0x65, 0x73, 0x2E, 0x2E};
const uint8_t Iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};

std::vector<uint8_t>& Buffer() {
    static std::vector<uint8_t> Data = [] {
        std::vector<uint8_t> Bytes(BufferBytes);
        std::mt19937_64 Random(42);
        for (uint8_t& Byte : Bytes)
            Byte = static_cast<uint8_t>(Random());
        return Bytes;
    }();
    return Data;
}

void Account(benchmark::State& State, size_t Bytes) {
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Bytes));
}

// Ours: the program's mode through the public coding calls, piece by piece.
void OursCts(benchmark::State& State, bool Encode) {
    TCipher_Blowfish Cipher;
    Cipher.Init(Key, KeyBytes, nullptr);
    Cipher.Mode = cmCTS;
    uint8_t* Data = Buffer().data();
    for (auto _ : State) {
        Cipher.ResetChain();
        for (size_t At = 0; At < BufferBytes; At += Piece) {
            if (Encode)
                Cipher.EncipherBytes(Data + At, Data + At, Piece);
            else
                Cipher.DecipherBytes(Data + At, Data + At, Piece);
        }
        benchmark::ClobberMemory();
    }
    Account(State, BufferBytes);
}

// Ours: the buffer as Messages messages of equal length (files coded at
// once), encoded side by side in one call, each from the cipher's vector.
void OursSideBySide(benchmark::State& State, size_t Messages) {
    TCipher_Blowfish Cipher;
    Cipher.Init(Key, KeyBytes, nullptr);
    Cipher.Mode = cmCTS;
    uint8_t* Data = Buffer().data();
    const size_t Length = BufferBytes / Messages;
    std::vector<uint8_t> Feedback(Messages * 8);
    std::vector<TCodingLane> Lanes(Messages);
    for (auto _ : State) {
        for (size_t I = 0; I < Messages; ++I) {
            std::memcpy(&Feedback[I * 8], Cipher.Vector(), 8);
            Lanes[I] = {Data + I * Length, Data + I * Length, static_cast<int64_t>(Length),
                        &Feedback[I * 8]};
        }
        Cipher.EncipherSideBySide(Lanes.data(), Lanes.size());
        benchmark::ClobberMemory();
    }
    Account(State, BufferBytes);
}

using OpenSslContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Blowfish CBC with our 32-byte key; null when OpenSSL cannot provide it.
OpenSslContext OpenSslBlowfish(bool Encode) {
    // Blowfish lives in the legacy provider; "default" stays available too.
    static OSSL_PROVIDER* Legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* Default = OSSL_PROVIDER_load(nullptr, "default");
    OpenSslContext Context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!Legacy || !Default || !Context ||
        !EVP_CipherInit_ex(Context.get(), EVP_bf_cbc(), nullptr, nullptr, nullptr, Encode) ||
        !EVP_CIPHER_CTX_set_key_length(Context.get(), KeyBytes) ||
        !EVP_CIPHER_CTX_set_padding(Context.get(), 0))
        Context.reset();
    return Context;
}

void OpenSslPieces(EVP_CIPHER_CTX* Context, bool Encode, uint8_t* Data, size_t Bytes) {
    EVP_CipherInit_ex(Context, nullptr, nullptr, Key, Iv, Encode);
    int Out = 0;
    for (size_t At = 0; At < Bytes; At += Piece)
        EVP_CipherUpdate(Context, Data + At, &Out, Data + At, static_cast<int>(Piece));
}

void OpenSslCbc(benchmark::State& State, bool Encode) {
    OpenSslContext Context = OpenSslBlowfish(Encode);
    if (!Context) {
        State.SkipWithError("OpenSSL's Blowfish CBC (legacy provider) is not available");
        return;
    }
    uint8_t* Data = Buffer().data();
    for (auto _ : State) {
        OpenSslPieces(Context.get(), Encode, Data, BufferBytes);
        benchmark::ClobberMemory();
    }
    Account(State, BufferBytes);
}

void CryptoppPieces(CryptoPP::CipherModeBase& Mode, uint8_t* Data, size_t Bytes) {
    Mode.SetKeyWithIV(Key, KeyBytes, Iv);
    for (size_t At = 0; At < Bytes; At += Piece)
        Mode.ProcessData(Data + At, Data + At, Piece);
}

void CryptoppCbc(benchmark::State& State, bool Encode) {
    CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption Encryption;
    CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Decryption Decryption;
    CryptoPP::CipherModeBase& Mode =
        Encode ? static_cast<CryptoPP::CipherModeBase&>(Encryption) : Decryption;
    uint8_t* Data = Buffer().data();
    for (auto _ : State) {
        CryptoppPieces(Mode, Data, BufferBytes);
        benchmark::ClobberMemory();
    }
    Account(State, BufferBytes);
}

// The peers must do the same work: both CBCs under the 32-byte key agree, and
// our decode restores our encode.
bool SameWork() {
    std::vector<uint8_t> Plain(Buffer().begin(), Buffer().begin() + 4 * Piece);
    std::vector<uint8_t> A = Plain, B = Plain, C = Plain;
    OpenSslContext Context = OpenSslBlowfish(true);
    if (Context) OpenSslPieces(Context.get(), true, A.data(), A.size());
    CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption Encryption;
    CryptoppPieces(Encryption, B.data(), B.size());
    if (Context && A != B) return false;
    TCipher_Blowfish Cipher;
    Cipher.Init(Key, KeyBytes, nullptr);
    for (size_t At = 0; At < C.size(); At += Piece)
        Cipher.EncipherBytes(&C[At], &C[At], Piece);
    Cipher.ResetChain();
    for (size_t At = 0; At < C.size(); At += Piece)
        Cipher.DecipherBytes(&C[At], &C[At], Piece);
    return C == Plain;
}

// The program's file path: key from a pass phrase, then the file coded in
// place in 4096-byte pieces. The file is read once before, so it is in the
// page cache; the driver-only run shows what reading and writing cost alone.
class CachedFile {
  public:
    CachedFile() {
        const char* Temp = std::getenv("TMPDIR");
        Folder = std::filesystem::path(Temp && *Temp ? Temp : "/tmp") /
                 ("quorvath-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Folder);
        // The journal of in-place coding goes on the same file system.
        ::setenv("XDG_STATE_HOME", (Folder / "state").c_str(), 1);
        Name = (Folder / "data.bin").string();
        std::FILE* File = std::fopen(Name.c_str(), "wb");
        if (!File) throw std::runtime_error("cannot create " + Name);
        const std::vector<uint8_t>& Data = Buffer();
        for (size_t Written = 0; Written < FileBytes; Written += Data.size())
            std::fwrite(Data.data(), 1, std::min(Data.size(), FileBytes - Written), File);
        std::fclose(File);
    }
    ~CachedFile() {
        std::error_code Ignored;
        std::filesystem::remove_all(Folder, Ignored);
    }
    const std::string& Path() const { return Name; }

  private:
    std::filesystem::path Folder;
    std::string Name;
};

const CachedFile& File() {
    static CachedFile Instance;
    return Instance;
}

void ManagerFile(benchmark::State& State, bool Encode) {
    TCipherManager Manager;
    Manager.InitKey("a pass phrase for the benchmark");
    const std::string& Path = File().Path();
    for (auto _ : State) {
        if (Encode)
            Manager.EncryptFile(Path, Path);
        else
            Manager.DecryptFile(Path, Path);
    }
    Account(State, FileBytes);
}

// In-place coding as it was before the journal: the file read and written
// back piece by piece through one stream, never synced. The journaled
// coding of EncryptFile is measured against it.
void UnjournaledFile(benchmark::State& State) {
    TCipherManager Manager;
    Manager.InitKey("a pass phrase for the benchmark");
    const std::string& Path = File().Path();
    for (auto _ : State) {
        TFileStream Stream(Path, TFileStream::OpenMode::ReadWrite);
        Manager.CipherObject()->ProcessStream(&Stream, &Stream, Stream.Size(), actEncode);
        Stream.Close();
    }
    Account(State, FileBytes);
}

void DriverOnlyFile(benchmark::State& State) {
    TProtection Plain; // codes nothing: the driver's reading and writing alone
    const std::string& Path = File().Path();
    for (auto _ : State)
        Plain.ProcessFile(Path, Path, actEncode);
    Account(State, FileBytes);
}

// The latency that bounds one chain: a half-round's look-ups and arithmetic
// depend on the one before, as the rounds of a block and the blocks of a CBC
// chain do. Timed in time-stamp counter ticks over dependent half-rounds of
// the form the serial coder uses (ready-scaled indices into four tables).
double HalfRoundTicks() {
    std::vector<uint32_t> Tables(4 * 256);
    std::mt19937 Random(9);
    for (uint32_t& Word : Tables)
        Word = Random();
    // A base register per table, so that each look-up is a plain base +
    // index address, as in the coder.
    const uint8_t* Base[4];
    for (size_t Table = 0; Table < 4; ++Table) {
        Base[Table] = reinterpret_cast<const uint8_t*>(Tables.data()) + Table * 1024;
        asm("" : "+r"(Base[Table]));
    }
    const auto Word = [&Base](size_t Table, uint32_t Offset) {
        uint32_t W;
        std::memcpy(&W, Base[Table] + Offset, 4);
        return W;
    };
    const auto F = [&Word](uint32_t X) {
        return ((Word(0, (X >> 22) & 0x3FC) + Word(1, (X >> 14) & 0x3FC)) ^
                Word(2, (X >> 6) & 0x3FC)) +
               Word(3, (X << 2) & 0x3FC);
    };
    constexpr size_t Pairs = size_t{1} << 23;
    double Best = 1e30;
    for (int Trial = 0; Trial < 5; ++Trial) {
        uint32_t L = 0x12345678, R = 0x9ABCDEF0;
        const uint64_t Start = __rdtsc();
        for (size_t I = 0; I < Pairs; ++I) {
            // The key word goes in off the path from one half-round to the
            // next, as in the coder.
            R ^= 0x9E3779B9;
            asm("" : "+r"(R));
            R ^= F(L);
            L ^= 0x7F4A7C15;
            asm("" : "+r"(L));
            L ^= F(R);
        }
        const uint64_t End = __rdtsc();
        benchmark::DoNotOptimize(L);
        Best = std::min(Best, static_cast<double>(End - Start) / (2 * Pairs));
    }
    return Best;
}

// Time-stamp counter ticks per block of one chain, ours and OpenSSL's.
double ChainTicks(bool Ours) {
    constexpr size_t Bytes = size_t{8} << 20;
    std::vector<uint8_t> Data(Buffer().begin(), Buffer().begin() + Bytes);
    TCipher_Blowfish Cipher;
    Cipher.Init(Key, KeyBytes, nullptr);
    OpenSslContext Context = OpenSslBlowfish(true);
    if (!Ours && !Context) return 0;
    double Best = 1e30;
    for (int Trial = 0; Trial < 5; ++Trial) {
        const uint64_t Start = __rdtsc();
        if (Ours) {
            Cipher.ResetChain();
            for (size_t At = 0; At < Bytes; At += Piece)
                Cipher.EncipherBytes(&Data[At], &Data[At], Piece);
        } else {
            OpenSslPieces(Context.get(), true, Data.data(), Bytes);
        }
        const uint64_t End = __rdtsc();
        Best = std::min(Best, static_cast<double>(End - Start) / (Bytes / 8));
    }
    return Best;
}

void PrintPath() {
    TCipher_Blowfish Cipher;
    Cipher.Init(Key, KeyBytes, nullptr);
    const size_t Lanes = Cipher.SideBySideLanes();
    std::printf("\nMany blocks at once go through %s (timed at first use); chains side by side: "
                "%zu at best\n",
                Lanes > 6 ? "the 512-bit gathers" : "general registers", Lanes);
}

void PrintLatencyLimit() {
    const double Round = HalfRoundTicks();
    std::printf("\nOne chain against its latency limit (time-stamp counter ticks, best of 5):\n"
                "  a dependent half-round %.1f; 16 of them, the limit per block, %.1f\n"
                "  ours %.1f per block, OpenSSL %.1f per block\n",
                Round, 16 * Round, ChainTicks(true), ChainTicks(false));
}

void Register() {
    struct Row {
        const char* Name;
        void (*Run)(benchmark::State&, bool);
        bool Encode;
    };
    const Row Buffers[] = {
        {"Ours/cmCTS/encode", OursCts, true},        {"OpenSSL/CBC/encrypt", OpenSslCbc, true},
        {"Crypto++/CBC/encrypt", CryptoppCbc, true}, {"Ours/cmCTS/decode", OursCts, false},
        {"OpenSSL/CBC/decrypt", OpenSslCbc, false},  {"Crypto++/CBC/decrypt", CryptoppCbc, false},
    };
    for (const Row& R : Buffers)
        benchmark::RegisterBenchmark(R.Name, R.Run, R.Encode)->Unit(benchmark::kMillisecond);
    // Files coded at once: 16 (one wide coder full), 8 (the large files of
    // the files benchmark), 2 (two chains in general registers) and 32,768
    // of 2 KiB (small files).
    for (size_t Messages : {size_t{2}, size_t{4}, size_t{6}, size_t{8}, size_t{12}, size_t{16},
                            size_t{24}, size_t{32}, size_t{32768}})
        benchmark::RegisterBenchmark(
            ("Ours/cmCTS/encode/" + std::to_string(Messages) + "-side-by-side").c_str(),
            OursSideBySide, Messages)
            ->Unit(benchmark::kMillisecond);
    // Files are measured by the clock on the wall: waiting for the disk is
    // part of their cost.
    benchmark::RegisterBenchmark("File256MiB/driver-only", DriverOnlyFile)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("File256MiB/EncryptFile", ManagerFile, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("File256MiB/DecryptFile", ManagerFile, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("File256MiB/unjournaled", UnjournaledFile)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(3);
}

// Shows the aggregates of repeated runs and keeps the best rate of every
// benchmark for the summary: on a shared machine the best run is the one
// least disturbed by other work.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        std::vector<Run> Shown;
        for (const Run& R : Runs) {
            if (R.run_type == Run::RT_Aggregate || R.repetitions <= 1) Shown.push_back(R);
            if (R.run_type != Run::RT_Iteration || R.error_occurred) continue;
            const auto Rate = R.counters.find("bytes_per_second");
            if (Rate == R.counters.end()) continue;
            double& Best = Rates[R.run_name.function_name];
            Best = std::max(Best, Rate->second.value / 1e6);
        }
        if (!Shown.empty()) ConsoleReporter::ReportRuns(Shown);
    }

    void PrintSummary() const {
        std::printf("\nSummary (MB/s = 10^6 bytes per CPU second, for files per second on the "
                    "wall; best run):\n");
        for (const auto& [Name, Rate] : Rates)
            std::printf("  %-26s %8.1f MB/s\n", Name.c_str(), Rate);
        Ratio("Ours/cmCTS/encode", "OpenSSL/CBC/encrypt");
        for (const char* Messages : {"2", "4", "6", "8", "12", "16", "24", "32", "32768"})
            Ratio(std::string("Ours/cmCTS/encode/") + Messages + "-side-by-side",
                  "OpenSSL/CBC/encrypt");
        Ratio("Ours/cmCTS/encode", "Crypto++/CBC/encrypt");
        Ratio("Ours/cmCTS/decode", "OpenSSL/CBC/decrypt");
        Ratio("Ours/cmCTS/decode", "Crypto++/CBC/decrypt");
        Ratio("File256MiB/EncryptFile", "File256MiB/unjournaled");
    }

  private:
    void Ratio(const std::string& Ours, const std::string& Peer) const {
        const auto A = Rates.find(Ours), B = Rates.find(Peer);
        if (A == Rates.end() || B == Rates.end() || B->second <= 0) return;
        std::printf("  %s / %s = %.2fx\n", Ours.c_str(), Peer.c_str(), A->second / B->second);
    }

    std::map<std::string, double> Rates;
};

} // namespace

int main(int argc, char** argv) {
    // Defaults that the command line may override: repeated runs, in random
    // order, so that a burst of other work on the machine does not fall on
    // one coder alone.
    std::vector<char*> Arguments{argv[0], const_cast<char*>("--benchmark_repetitions=5"),
                                 const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    Arguments.insert(Arguments.end(), argv + 1, argv + argc);
    int Count = static_cast<int>(Arguments.size());
    Arguments.push_back(nullptr);
    argc = Count;
    argv = Arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!SameWork()) {
        std::fprintf(stderr, "cipher_bench: the coders disagree; nothing measured\n");
        return 1;
    }
    Register();
    SummaryReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintSummary();
    PrintPath();
    PrintLatencyLimit();
    benchmark::Shutdown();
    return 0;
}
