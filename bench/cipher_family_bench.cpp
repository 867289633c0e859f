// The block ciphers beside Blowfish against the peer libraries that have the
// same algorithm, in one run: our cmECB encoding and cmCTS decoding of 64 MiB
// beside the peer's ECB encryption and CBC decryption of the same buffer, in
// pieces of about 4096 bytes as the stream driver codes a file. Each row of
// the table pairs one of our classes (with its round count) with one peer
// doing the same work; the summary prints MB/s (10^6 bytes per CPU second),
// the ratio ours/peer of every row, and per class the ratio against its
// fastest peer. Before measuring, every row proves that both sides compute
// the same cipher on the same key.
#include <benchmark/benchmark.h>
#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <cryptopp/3way.h>
#include <cryptopp/algparam.h>
#include <cryptopp/argnames.h>
#include <cryptopp/gost.h>
#include <cryptopp/idea.h>
#include <cryptopp/modes.h>
#include <cryptopp/safer.h>
#include <cryptopp/shark.h>
#include <cryptopp/square.h>
#include <cryptopp/tea.h>
#include <cryptopp/twofish.h>
#include <gcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crypto/cipher/gost.h"
#include "crypto/cipher/idea.h"
#include "crypto/cipher/safer.h"
#include "crypto/cipher/shark.h"
#include "crypto/cipher/square.h"
#include "crypto/cipher/tea.h"
#include "crypto/cipher/threeway.h"
#include "crypto/cipher/twofish.h"
#include "crypto/protection/protection.h"

namespace {

using namespace quorvath;

constexpr size_t BufferBytes = size_t{64} << 20;
constexpr size_t DriverPiece = static_cast<size_t>(ProcessPieceSize);

// Key bytes for every cipher: each takes as many as it uses.
const uint8_t Key[32] = {0x4B, 0x65, 0x79, 0x20, 0x6F, 0x66, 0x20, 0x74, 0x68, 0x65, 0x20,
                         0x66, 0x61, 0x6D, 0x69, 0x6C, 0x79, 0x20, 0x62, 0x65, 0x6E, 0x63,
                         0x68, 0x6D, 0x61, 0x72, 0x6B, 0x2C, 0x20, 0x33, 0x32, 0x2E};
const uint8_t Iv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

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

// Whole blocks per call, as close to the driver's 4096 bytes as the block
// size allows (4092 for 3-Way), and the same pieces for every coder.
size_t PieceFor(size_t BlockSize) {
    return DriverPiece / BlockSize * BlockSize;
}
size_t CodedBytes(size_t BlockSize) {
    return BufferBytes / PieceFor(BlockSize) * PieceFor(BlockSize);
}

void Account(benchmark::State& State, size_t Bytes) {
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Bytes));
}

// How a peer reads the block and key bytes compared with our class.
enum class WordOrder { Same, Swap32, Swap64 };

std::vector<uint8_t> Convert(WordOrder Order, const uint8_t* Bytes, size_t Size) {
    std::vector<uint8_t> Out(Bytes, Bytes + Size);
    const size_t Word = Order == WordOrder::Swap32 ? 4 : Order == WordOrder::Swap64 ? 8 : 0;
    if (Word)
        for (size_t At = 0; At + Word <= Size; At += Word)
            std::reverse(Out.begin() + static_cast<ptrdiff_t>(At),
                         Out.begin() + static_cast<ptrdiff_t>(At + Word));
    return Out;
}

// A peer library's cipher in ECB (encrypting) and CBC (decrypting), keyed
// with the key bytes it is given and the fixed vector.
class PeerCoder {
  public:
    virtual ~PeerCoder() = default;
    virtual void EcbEncrypt(uint8_t* Data, size_t Size) = 0;
    virtual void CbcDecrypt(uint8_t* Data, size_t Size) = 0;
};

template <class Cipher> class CryptoppCoder : public PeerCoder {
  public:
    CryptoppCoder(const std::vector<uint8_t>& Key, int Rounds) {
        CryptoPP::AlgorithmParameters Params = CryptoPP::MakeParameters(
            CryptoPP::Name::IV(), CryptoPP::ConstByteArrayParameter(Iv, Cipher::BLOCKSIZE));
        if (Rounds > 0) Params(CryptoPP::Name::Rounds(), Rounds);
        Ecb.SetKey(Key.data(), Key.size(), Params);
        Cbc.SetKey(Key.data(), Key.size(), Params);
    }
    void EcbEncrypt(uint8_t* Data, size_t Size) override { Ecb.ProcessData(Data, Data, Size); }
    void CbcDecrypt(uint8_t* Data, size_t Size) override { Cbc.ProcessData(Data, Data, Size); }

  private:
    typename CryptoPP::ECB_Mode<Cipher>::Encryption Ecb;
    typename CryptoPP::CBC_Mode<Cipher>::Decryption Cbc;
};

class BotanCoder : public PeerCoder {
  public:
    BotanCoder(const std::string& Name, const std::vector<uint8_t>& Key)
        : Ecb(Botan::BlockCipher::create_or_throw(Name)),
          Cbc(Botan::Cipher_Mode::create_or_throw(Name + "/CBC/NoPadding", Botan::DECRYPTION)) {
        Ecb->set_key(Key.data(), Key.size());
        Cbc->set_key(Key.data(), Key.size());
        BlockSize = Ecb->block_size();
    }
    void EcbEncrypt(uint8_t* Data, size_t Size) override {
        Ecb->encrypt_n(Data, Data, Size / BlockSize);
    }
    void CbcDecrypt(uint8_t* Data, size_t Size) override {
        if (!Started) Cbc->start(Iv, BlockSize);
        Started = true;
        Cbc->process(Data, Size);
    }
    // A new run starts from the vector again.
    void Restart() { Started = false; }

  private:
    std::unique_ptr<Botan::BlockCipher> Ecb;
    std::unique_ptr<Botan::Cipher_Mode> Cbc;
    size_t BlockSize = 0;
    bool Started = false;
};

class GcryptCoder : public PeerCoder {
  public:
    GcryptCoder(int Algorithm, const std::vector<uint8_t>& Key, const char* SBox) {
        InitGcrypt();
        gcry_cipher_open(&Ecb, Algorithm, GCRY_CIPHER_MODE_ECB, 0);
        gcry_cipher_open(&Cbc, Algorithm, GCRY_CIPHER_MODE_CBC, 0);
        for (gcry_cipher_hd_t H : {Ecb, Cbc}) {
            gcry_cipher_setkey(H, Key.data(), Key.size());
            if (SBox) gcry_cipher_set_sbox(H, SBox);
        }
        gcry_cipher_setiv(Cbc, Iv, gcry_cipher_get_algo_blklen(Algorithm));
    }
    ~GcryptCoder() override {
        gcry_cipher_close(Ecb);
        gcry_cipher_close(Cbc);
    }
    void EcbEncrypt(uint8_t* Data, size_t Size) override {
        gcry_cipher_encrypt(Ecb, Data, Size, nullptr, 0);
    }
    void CbcDecrypt(uint8_t* Data, size_t Size) override {
        gcry_cipher_decrypt(Cbc, Data, Size, nullptr, 0);
    }

  private:
    static void InitGcrypt() {
        static const bool Done = [] {
            gcry_check_version(nullptr);
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
            return true;
        }();
        (void)Done;
    }
    gcry_cipher_hd_t Ecb = nullptr, Cbc = nullptr;
};

// Our classes, some with a round count other than their own where the peer
// cannot be set to ours: the count is the field each class keeps across
// keyings.
template <class Cipher, int32_t Rounds> class WithRounds : public Cipher {
  public:
    WithRounds() { this->RoundCount = Rounds; }
};
template <class Cipher, int32_t Cycles> class WithCycles : public Cipher {
  public:
    WithCycles() { this->CycleCount = Cycles; }
};

template <class Cipher> std::unique_ptr<TCipher> Keyed() {
    auto C = std::make_unique<Cipher>();
    C->Init(Key, C->MaxKeySize(), nullptr);
    return C;
}

// SHARK reads its block as one little-endian 64-bit number and its key words
// from the second key byte on: ours keyed with K[15] K[0..14] is the peer's
// K, so ours gets Swap64(Key) turned that way and the peer Swap64(Key).
std::unique_ptr<TCipher> KeyedShark() {
    std::vector<uint8_t> K = Convert(WordOrder::Swap64, Key, 16);
    std::rotate(K.begin(), K.end() - 1, K.end());
    auto C = std::make_unique<TCipher_Shark>();
    C->Init(K.data(), 16, nullptr);
    return C;
}

struct Row {
    const char* Ours; // our class, as measured
    std::unique_ptr<TCipher> (*MakeOurs)();
    const char* Peer; // the library
    std::unique_ptr<PeerCoder> (*MakePeer)(const std::vector<uint8_t>& Key);
    size_t PeerKeyBytes; // the key bytes the peer takes (ours, converted)
    WordOrder Order;
    // A peer running a related cipher with the same block function, for a
    // class no peer has; it does not count as the class's peer.
    bool StandIn;
    const char* Note; // what the pairing rests on, when not the obvious
};

template <class Cipher, int Rounds = 0>
std::unique_ptr<PeerCoder> Cryptopp(const std::vector<uint8_t>& K) {
    return std::make_unique<CryptoppCoder<Cipher>>(K, Rounds);
}
template <const char* Name> std::unique_ptr<PeerCoder> Botan(const std::vector<uint8_t>& K) {
    return std::make_unique<BotanCoder>(Name, K);
}
template <int Algorithm, const char* SBox = nullptr>
std::unique_ptr<PeerCoder> Gcrypt(const std::vector<uint8_t>& K) {
    return std::make_unique<GcryptCoder>(Algorithm, K, SBox);
}

constexpr char BotanIdea[] = "IDEA";
constexpr char BotanGost[] = "GOST-28147-89";
constexpr char BotanXtea[] = "XTEA";
constexpr char BotanTwofish[] = "Twofish";
// The S-boxes of this class: the test parameters of GOST R 34.11-94.
constexpr char GcryptGostTestSBox[] = "1.2.643.2.2.30.0";

// One row per (class, peer). Other ciphers add their rows here.
const Row Rows[] = {
    {"TCipher_Gost", &Keyed<TCipher_Gost>, "Crypto++", &Cryptopp<CryptoPP::GOST>, 32,
     WordOrder::Same, false, ""},
    {"TCipher_Gost", &Keyed<TCipher_Gost>, "Botan", &Botan<BotanGost>, 32, WordOrder::Same, false,
     ""},
    {"TCipher_Gost", &Keyed<TCipher_Gost>, "libgcrypt",
     &Gcrypt<GCRY_CIPHER_GOST28147, GcryptGostTestSBox>, 32, WordOrder::Same, false, ""},
    {"TCipher_IDEA", &Keyed<TCipher_IDEA>, "Crypto++", &Cryptopp<CryptoPP::IDEA>, 16,
     WordOrder::Same, false, ""},
    {"TCipher_IDEA", &Keyed<TCipher_IDEA>, "Botan", &Botan<BotanIdea>, 16, WordOrder::Same, false,
     ""},
    {"TCipher_IDEA", &Keyed<TCipher_IDEA>, "libgcrypt", &Gcrypt<GCRY_CIPHER_IDEA>, 16,
     WordOrder::Same, false, ""},
    {"TCipher_SAFER_K40", &Keyed<TCipher_SAFER_K40>, "Crypto++", &Cryptopp<CryptoPP::SAFER_K, 5>, 8,
     WordOrder::Same, true,
     "stand-in: no peer has K40; SAFER K-64 with 5 rounds runs the same block function"},
    {"TCipher_SAFER_SK40", &Keyed<TCipher_SAFER_SK40>, "Crypto++", &Cryptopp<CryptoPP::SAFER_SK, 5>,
     8, WordOrder::Same, true,
     "stand-in: no peer has SK-40; SAFER SK-64 with 5 rounds runs the same block function"},
    {"TCipher_SAFER_K64", &Keyed<TCipher_SAFER_K64>, "Crypto++", &Cryptopp<CryptoPP::SAFER_K, 6>, 8,
     WordOrder::Same, false, ""},
    {"TCipher_SAFER_SK64", &Keyed<TCipher_SAFER_SK64>, "Crypto++", &Cryptopp<CryptoPP::SAFER_SK, 6>,
     8, WordOrder::Same, false, "6 rounds on both sides"},
    {"TCipher_SAFER_K128", &Keyed<TCipher_SAFER_K128>, "Crypto++", &Cryptopp<CryptoPP::SAFER_K, 10>,
     16, WordOrder::Same, false, ""},
    {"TCipher_SAFER_SK128", &Keyed<TCipher_SAFER_SK128>, "Crypto++",
     &Cryptopp<CryptoPP::SAFER_SK, 10>, 16, WordOrder::Same, false, ""},
    {"TCipher_TEA", &Keyed<TCipher_TEA>, "Crypto++", &Cryptopp<CryptoPP::TEA, 16>, 16,
     WordOrder::Swap32, false, "16 cycles on both sides"},
    {"TCipher_TEAN", &Keyed<TCipher_TEAN>, "Crypto++", &Cryptopp<CryptoPP::XTEA, 16>, 16,
     WordOrder::Swap32, false, "16 cycles on both sides"},
    {"TCipher_TEAN@32", &Keyed<WithCycles<TCipher_TEAN, 32>>, "Botan", &Botan<BotanXtea>, 16,
     WordOrder::Swap32, false, "Botan runs 32 cycles only: ours set to 32 for this row"},
    {"TCipher_3Way", &Keyed<TCipher_3Way>, "Crypto++", &Cryptopp<CryptoPP::ThreeWay>, 12,
     WordOrder::Swap32, false, ""},
    {"TCipher_Shark", &KeyedShark, "Crypto++", &Cryptopp<CryptoPP::SHARK>, 16, WordOrder::Swap64,
     false, "blocks byte-reversed, key turned by one byte"},
    {"TCipher_Square", &Keyed<TCipher_Square>, "Crypto++", &Cryptopp<CryptoPP::Square>, 16,
     WordOrder::Same, false, ""},
    {"TCipher_Twofish", &Keyed<TCipher_Twofish>, "Crypto++", &Cryptopp<CryptoPP::Twofish>, 32,
     WordOrder::Same, false, ""},
    {"TCipher_Twofish", &Keyed<TCipher_Twofish>, "Botan", &Botan<BotanTwofish>, 32, WordOrder::Same,
     false, ""},
    {"TCipher_Twofish", &Keyed<TCipher_Twofish>, "libgcrypt", &Gcrypt<GCRY_CIPHER_TWOFISH>, 32,
     WordOrder::Same, false, ""},
};

// The class a row measures, without the round-count mark ("TCipher_TEAN@32").
std::string ClassOf(const Row& R) {
    const std::string Name = R.Ours;
    return Name.substr(0, Name.find('@'));
}

// Both sides compute the same cipher: ECB of a few blocks under the same key
// bytes (converted to the peer's word order) agree, and our cmCTS decoding
// restores our cmCTS encoding.
bool SameWork(const Row& R) {
    std::unique_ptr<TCipher> Cipher = R.MakeOurs();
    const size_t BS = static_cast<size_t>(Cipher->BlockSize());
    const size_t Size = 8 * BS;
    std::vector<uint8_t> Plain(Buffer().begin(), Buffer().begin() + static_cast<ptrdiff_t>(Size));
    std::vector<uint8_t> Ours = Plain;
    Cipher->Mode = cmECB;
    Cipher->EncipherBytes(Ours.data(), Ours.data(), static_cast<int64_t>(Size));

    std::unique_ptr<PeerCoder> Peer = R.MakePeer(Convert(R.Order, Key, R.PeerKeyBytes));
    std::vector<uint8_t> Theirs = Convert(R.Order, Plain.data(), Size);
    Peer->EcbEncrypt(Theirs.data(), Size);
    Theirs = Convert(R.Order, Theirs.data(), Size);
    if (Theirs != Ours && !R.StandIn) return false; // a stand-in keys differently

    Cipher->Mode = cmCTS;
    Cipher->ResetChain();
    std::vector<uint8_t> Round = Plain;
    Cipher->EncipherBytes(Round.data(), Round.data(), static_cast<int64_t>(Size));
    Cipher->ResetChain();
    Cipher->DecipherBytes(Round.data(), Round.data(), static_cast<int64_t>(Size));
    return Round == Plain;
}

void OursEcbEncode(benchmark::State& State, const Row* R) {
    std::unique_ptr<TCipher> Cipher = R->MakeOurs();
    Cipher->Mode = cmECB;
    const size_t BS = static_cast<size_t>(Cipher->BlockSize());
    const size_t Piece = PieceFor(BS), Bytes = CodedBytes(BS);
    uint8_t* Data = Buffer().data();
    for (auto _ : State) {
        for (size_t At = 0; At < Bytes; At += Piece)
            Cipher->EncipherBytes(Data + At, Data + At, static_cast<int64_t>(Piece));
        benchmark::ClobberMemory();
    }
    Account(State, Bytes);
}

void OursCtsDecode(benchmark::State& State, const Row* R) {
    std::unique_ptr<TCipher> Cipher = R->MakeOurs();
    Cipher->Mode = cmCTS;
    const size_t BS = static_cast<size_t>(Cipher->BlockSize());
    const size_t Piece = PieceFor(BS), Bytes = CodedBytes(BS);
    uint8_t* Data = Buffer().data();
    for (auto _ : State) {
        Cipher->ResetChain();
        for (size_t At = 0; At < Bytes; At += Piece)
            Cipher->DecipherBytes(Data + At, Data + At, static_cast<int64_t>(Piece));
        benchmark::ClobberMemory();
    }
    Account(State, Bytes);
}

void PeerEcbEncrypt(benchmark::State& State, const Row* R) {
    std::unique_ptr<PeerCoder> Peer = R->MakePeer(Convert(R->Order, Key, R->PeerKeyBytes));
    const size_t BS = static_cast<size_t>(R->MakeOurs()->BlockSize());
    const size_t Piece = PieceFor(BS), Bytes = CodedBytes(BS);
    uint8_t* Data = Buffer().data();
    for (auto _ : State) {
        for (size_t At = 0; At < Bytes; At += Piece)
            Peer->EcbEncrypt(Data + At, Piece);
        benchmark::ClobberMemory();
    }
    Account(State, Bytes);
}

void PeerCbcDecrypt(benchmark::State& State, const Row* R) {
    std::unique_ptr<PeerCoder> Peer = R->MakePeer(Convert(R->Order, Key, R->PeerKeyBytes));
    const size_t BS = static_cast<size_t>(R->MakeOurs()->BlockSize());
    const size_t Piece = PieceFor(BS), Bytes = CodedBytes(BS);
    uint8_t* Data = Buffer().data();
    for (auto _ : State) {
        if (auto* B = dynamic_cast<BotanCoder*>(Peer.get())) B->Restart();
        for (size_t At = 0; At < Bytes; At += Piece)
            Peer->CbcDecrypt(Data + At, Piece);
        benchmark::ClobberMemory();
    }
    Account(State, Bytes);
}

std::string OursName(const Row& R, bool Encode) {
    return std::string("Ours/") + R.Ours + (Encode ? "/cmECB-encode" : "/cmCTS-decode");
}
std::string PeerName(const Row& R, bool Encode) {
    return std::string(R.Peer) + "/" + R.Ours + (Encode ? "/ECB-encrypt" : "/CBC-decrypt");
}

void Register(const std::vector<const Row*>& Valid) {
    std::map<std::string, bool> OursDone;
    for (const Row* R : Valid) {
        if (!OursDone[R->Ours]) {
            OursDone[R->Ours] = true;
            benchmark::RegisterBenchmark(OursName(*R, true).c_str(), OursEcbEncode, R)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(OursName(*R, false).c_str(), OursCtsDecode, R)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(PeerName(*R, true).c_str(), PeerEcbEncrypt, R)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(PeerName(*R, false).c_str(), PeerCbcDecrypt, R)
            ->Unit(benchmark::kMillisecond);
    }
}

// Keeps the best rate of every benchmark (over repetitions) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    explicit SummaryReporter(std::vector<const Row*> Valid) : Valid(std::move(Valid)) {}

    void ReportRuns(const std::vector<Run>& Runs) override {
        ConsoleReporter::ReportRuns(Runs);
        for (const Run& R : Runs) {
            if (R.run_type != Run::RT_Iteration || R.error_occurred) continue;
            const auto Rate = R.counters.find("bytes_per_second");
            if (Rate == R.counters.end()) continue;
            double& Best = Rates[R.run_name.function_name];
            Best = std::max(Best, Rate->second.value / 1e6);
        }
    }

    void PrintSummary() const {
        std::printf("\nSummary (MB/s = 10^6 bytes per CPU second, best run):\n");
        for (const auto& [Name, Rate] : Rates)
            std::printf("  %-48s %8.1f MB/s\n", Name.c_str(), Rate);
        std::printf("\nRatios ours / peer (encode: our cmECB vs peer ECB; decode: our cmCTS vs "
                    "peer CBC):\n");
        std::map<std::string, std::pair<double, double>> Worst; // per class: lowest ratios
        for (const Row* R : Valid) {
            const double Encode = Ratio(OursName(*R, true), PeerName(*R, true));
            const double Decode = Ratio(OursName(*R, false), PeerName(*R, false));
            if (Encode <= 0 || Decode <= 0) continue;
            std::printf("  %-20s vs %-10s encode %5.2fx  decode %5.2fx  %s\n", R->Ours, R->Peer,
                        Encode, Decode, R->Note);
            if (R->StandIn) continue;
            auto [It, New] = Worst.try_emplace(ClassOf(*R), Encode, Decode);
            if (!New) {
                It->second.first = std::min(It->second.first, Encode);
                It->second.second = std::min(It->second.second, Decode);
            }
        }
        std::printf("\nAgainst the fastest peer of each class:\n");
        for (const auto& [Class, Ratios] : Worst)
            std::printf("  %-20s encode %5.2fx  decode %5.2fx\n", Class.c_str(), Ratios.first,
                        Ratios.second);
    }

  private:
    double Ratio(const std::string& Ours, const std::string& Peer) const {
        const auto A = Rates.find(Ours), B = Rates.find(Peer);
        if (A == Rates.end() || B == Rates.end() || B->second <= 0) return 0;
        return A->second / B->second;
    }

    std::vector<const Row*> Valid;
    std::map<std::string, double> Rates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::vector<const Row*> Valid;
    for (const Row& R : Rows) {
        if (SameWork(R))
            Valid.push_back(&R);
        else
            std::fprintf(stderr, "cipher_family_bench: %s and %s disagree; row left out\n", R.Ours,
                         R.Peer);
    }
    Register(Valid);
    SummaryReporter Reporter(Valid);
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
