// Hash speed, ours beside the peer libraries, in one run: every registered
// hash of ours digests the same 64 MiB in 4096-byte pieces (as the stream
// driver feeds a file), and so does every peer library that has the same
// algorithm. A summary at the end gives MB/s (10^6 bytes per CPU second, best
// run) and, per class, the ratio ours / fastest peer.
//
// Rows are (our class, peer): a class with several peers has several rows,
// and a class that no library has gets a row without a peer. Add rows to
// Rows() for new classes.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <benchmark/benchmark.h>
#include <botan/hash.h>
#include <cryptopp/crc.h>
#include <cryptopp/md4.h>
#include <cryptopp/md5.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/sha.h>
#include <cryptopp/tiger.h>
#include <gcrypt.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crypto/hash/checksum.h"
#include "crypto/hash/hash.h"
#include "crypto/hash/haval.h"
#include "crypto/hash/md4.h"
#include "crypto/hash/md5.h"
#include "crypto/hash/ripemd.h"
#include "crypto/hash/ripemd256.h"
#include "crypto/hash/sapphire.h"
#include "crypto/hash/sha.h"
#include "crypto/hash/snefru.h"
#include "crypto/hash/tiger.h"

namespace {

using namespace quorvath;

// 64 << 20 is 67,108,864 bytes, exactly 16,384 pieces of 4096, so the timed runs never see a short
// last piece.
constexpr size_t BufferBytes = size_t{64} << 20;
constexpr size_t Piece = 4096;

// Filled once, on the first call, from a fixed seed, so every hash in every run digests the same
// bytes. Register() makes that first call, which keeps the cost of filling out of the timed loops.
const std::vector<uint8_t>& Buffer() {
    static const std::vector<uint8_t> Data = [] {
        std::vector<uint8_t> Bytes(BufferBytes);
        std::mt19937_64 Random(42);
        for (uint8_t& Byte : Bytes)
            Byte = static_cast<uint8_t>(Random());
        return Bytes;
    }();
    return Data;
}

// A peer library's hash behind one small interface.
class TPeerHash {
  public:
    virtual ~TPeerHash() = default;
    virtual void Start() = 0;
    virtual void Feed(const uint8_t* Data, size_t Size) = 0;
    virtual std::string Finish() = 0;
};

using TPeerFactory = std::function<std::unique_ptr<TPeerHash>()>; // null: not available

class OpenSslHash : public TPeerHash {
  public:
    // Takes ownership of Md: the destructor frees it together with the context, so the caller must
    // not free it as well.
    explicit OpenSslHash(EVP_MD* Md) : Md(Md), Context(EVP_MD_CTX_new()) {}
    ~OpenSslHash() override {
        EVP_MD_CTX_free(Context);
        EVP_MD_free(Md);
    }
    // Initialising again is what lets one context serve many digests: after Finish() the context
    // takes no more data until Start() has run.
    void Start() override { EVP_DigestInit_ex(Context, Md, nullptr); }
    void Feed(const uint8_t* Data, size_t Size) override { EVP_DigestUpdate(Context, Data, Size); }
    std::string Finish() override {
        // The array is large enough for any digest OpenSSL makes; the final call sets Size to the
        // real length, and only that many bytes are copied out.
        unsigned char Digest[EVP_MAX_MD_SIZE];
        unsigned Size = 0;
        EVP_DigestFinal_ex(Context, Digest, &Size);
        return std::string(reinterpret_cast<const char*>(Digest), Size);
    }

  private:
    EVP_MD* Md;
    EVP_MD_CTX* Context;
};

// The factory keeps the pointer and not a copy of the text, so Name must outlive it. The string
// literals in Rows() do.
TPeerFactory OpenSsl(const char* Name) {
    return [Name]() -> std::unique_ptr<TPeerHash> {
        // MD4 and others live in the legacy provider; keep "default" too.
        static OSSL_PROVIDER* Legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        // Loading a provider by hand turns off OpenSSL's automatic loading of the default one, so
        // without this line the MD5 and SHA1 rows would find nothing to fetch. Both handles are
        // static: the providers are loaded at the first call and stay loaded for the whole run.
        static OSSL_PROVIDER* Default = OSSL_PROVIDER_load(nullptr, "default");
        (void)Legacy;
        (void)Default;
        EVP_MD* Md = EVP_MD_fetch(nullptr, Name, nullptr);
        // No loaded provider offers the name. The null goes up to Register(), which reports the
        // row and leaves it out.
        if (!Md) return nullptr;
        return std::make_unique<OpenSslHash>(Md);
    };
}

template <class HashT> class CryptoppHash : public TPeerHash {
  public:
    void Start() override { Hash.Restart(); }
    void Feed(const uint8_t* Data, size_t Size) override { Hash.Update(Data, Size); }
    std::string Finish() override {
        // Final() writes DIGESTSIZE bytes straight into the string, so it must have its full
        // length beforehand.
        std::string Digest(HashT::DIGESTSIZE, '\0');
        Hash.Final(reinterpret_cast<CryptoPP::byte*>(Digest.data()));
        return Digest;
    }

  private:
    HashT Hash;
};

// This factory never returns null: an algorithm that Crypto++ lacks shows up as a compile error in
// Rows() instead.
template <class HashT> TPeerFactory Cryptopp() {
    return [] { return std::make_unique<CryptoppHash<HashT>>(); };
}

class GcryptHash : public TPeerHash {
  public:
    // Takes over an open handle; the destructor closes it.
    GcryptHash(int Algorithm, gcry_md_hd_t Handle) : Algorithm(Algorithm), Handle(Handle) {}
    ~GcryptHash() override { gcry_md_close(Handle); }
    void Start() override { gcry_md_reset(Handle); }
    void Feed(const uint8_t* Data, size_t Size) override { gcry_md_write(Handle, Data, Size); }
    std::string Finish() override {
        // Reading finalises the hash implicitly. The pointer leads into memory owned by the
        // handle, so the bytes are copied out before a reset or close can invalidate them.
        const unsigned char* Digest = gcry_md_read(Handle, Algorithm);
        return std::string(reinterpret_cast<const char*>(Digest), gcry_md_get_algo_dlen(Algorithm));
    }

  private:
    int Algorithm;
    gcry_md_hd_t Handle;
};

TPeerFactory Gcrypt(int Algorithm) {
    return [Algorithm]() -> std::unique_ptr<TPeerHash> {
        // One-time set-up of libgcrypt, run by whichever factory is called first. The version
        // check has to come before other library calls, and it fails when the installed library is
        // older than the header used to build.
        static const bool Ready = [] {
            if (!gcry_check_version(GCRYPT_VERSION)) return false;
            // Digests of public test data need no locked memory. This must be set before
            // initialisation is declared finished.
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
            return true;
        }();
        gcry_md_hd_t Handle = nullptr;
        // The order matters: when set-up failed, the open call is never reached.
        if (!Ready || gcry_md_open(&Handle, Algorithm, 0) != 0) return nullptr;
        return std::make_unique<GcryptHash>(Algorithm, Handle);
    };
}

class BotanHash : public TPeerHash {
  public:
    explicit BotanHash(std::unique_ptr<Botan::HashFunction> Hash) : Hash(std::move(Hash)) {}
    // Drops data left over from an unfinished digest, so every round starts from the initial
    // state.
    void Start() override { Hash->clear(); }
    void Feed(const uint8_t* Data, size_t Size) override { Hash->update(Data, Size); }
    std::string Finish() override {
        std::string Digest(Hash->output_length(), '\0');
        Hash->final(reinterpret_cast<uint8_t*>(Digest.data()));
        return Digest;
    }

  private:
    std::unique_ptr<Botan::HashFunction> Hash;
};

TPeerFactory Botan(const char* Name) {
    return [Name]() -> std::unique_ptr<TPeerHash> {
        // Botan looks the algorithm up by name at run time and gives null when its build does not
        // include it.
        std::unique_ptr<Botan::HashFunction> Hash = Botan::HashFunction::create(Name);
        if (!Hash) return nullptr;
        return std::make_unique<BotanHash>(std::move(Hash));
    };
}

// A peer that writes its checksum most significant byte first; ours are
// the register low byte first.
class ByteReversedHash : public TPeerHash {
  public:
    explicit ByteReversedHash(std::unique_ptr<TPeerHash> Hash) : Hash(std::move(Hash)) {}
    void Start() override { Hash->Start(); }
    void Feed(const uint8_t* Data, size_t Size) override { Hash->Feed(Data, Size); }
    // For a CRC of 0xCBF43926 the peer gives CB F4 39 26 and this returns 26 39 F4 CB. Turning a
    // few bytes once per 64 MiB does not show in the timing.
    std::string Finish() override {
        std::string Digest = Hash->Finish();
        std::reverse(Digest.begin(), Digest.end());
        return Digest;
    }

  private:
    std::unique_ptr<TPeerHash> Hash;
};

TPeerFactory ByteReversed(TPeerFactory Peer) {
    return [Peer]() -> std::unique_ptr<TPeerHash> {
        std::unique_ptr<TPeerHash> Hash = Peer();
        // Passes the null on, so that an unavailable library is still reported as such rather than
        // wrapped and called.
        if (!Hash) return nullptr;
        return std::make_unique<ByteReversedHash>(std::move(Hash));
    };
}

// Classes are told apart by the address of Class, here and in the summary, so Class() must return
// the same object on each call.
struct TBenchRow {
    const THashClass& Class;
    const char* Library; // null: no library has the algorithm
    TPeerFactory Peer;
};

// The table is static and never changes after it is built, because Register() hands pointers to
// its rows to benchmarks that run much later.
const std::vector<TBenchRow>& Rows() {
    static const std::vector<TBenchRow> Table = {
        {THash_MD4::Class(), "OpenSSL", OpenSsl("MD4")},
        {THash_MD4::Class(), "Crypto++", Cryptopp<CryptoPP::Weak::MD4>()},
        {THash_MD4::Class(), "libgcrypt", Gcrypt(GCRY_MD_MD4)},
        {THash_MD4::Class(), "Botan", Botan("MD4")},
        {THash_MD5::Class(), "OpenSSL", OpenSsl("MD5")},
        {THash_MD5::Class(), "Crypto++", Cryptopp<CryptoPP::Weak::MD5>()},
        {THash_MD5::Class(), "libgcrypt", Gcrypt(GCRY_MD_MD5)},
        {THash_MD5::Class(), "Botan", Botan("MD5")},
        {THash_SHA::Class(), nullptr, nullptr}, // the 1993 SHA: no peer still has it
        {THash_SHA1::Class(), "OpenSSL", OpenSsl("SHA1")},
        {THash_SHA1::Class(), "Crypto++", Cryptopp<CryptoPP::SHA1>()},
        {THash_SHA1::Class(), "libgcrypt", Gcrypt(GCRY_MD_SHA1)},
        {THash_SHA1::Class(), "Botan", Botan("SHA-160")},
        {THash_RipeMD128::Class(), "Crypto++", Cryptopp<CryptoPP::RIPEMD128>()},
        {THash_RipeMD160::Class(), "OpenSSL", OpenSsl("RIPEMD160")},
        {THash_RipeMD160::Class(), "Crypto++", Cryptopp<CryptoPP::RIPEMD160>()},
        {THash_RipeMD160::Class(), "libgcrypt", Gcrypt(GCRY_MD_RMD160)},
        {THash_RipeMD160::Class(), "Botan", Botan("RIPEMD-160")},
        {THash_RipeMD256::Class(), "Crypto++", Cryptopp<CryptoPP::RIPEMD256>()},
        {THash_RipeMD320::Class(), "Crypto++", Cryptopp<CryptoPP::RIPEMD320>()},
        {THash_Tiger::Class(), "Crypto++", Cryptopp<CryptoPP::Tiger>()},
        {THash_Tiger::Class(), "libgcrypt", Gcrypt(GCRY_MD_TIGER1)},
        {THash_Tiger::Class(), "Botan", Botan("Tiger(24,3)")},
        // No peer has HAVAL, this library's Snefru and Sapphire constructions,
        // the XOR checksums or these two CRC-16 variants.
        {THash_Haval128::Class(), nullptr, nullptr},
        {THash_Haval160::Class(), nullptr, nullptr},
        {THash_Haval192::Class(), nullptr, nullptr},
        {THash_Haval224::Class(), nullptr, nullptr},
        {THash_Haval256::Class(), nullptr, nullptr},
        {THash_Sapphire128::Class(), nullptr, nullptr},
        {THash_Sapphire320::Class(), nullptr, nullptr},
        {THash_Snefru::Class(), nullptr, nullptr},
        {THash_XOR16::Class(), nullptr, nullptr},
        {THash_XOR32::Class(), nullptr, nullptr},
        {THash_CRC16_CCITT::Class(), nullptr, nullptr},
        {Thash_CRC16_Standard::Class(), nullptr, nullptr},
        {THash_CRC32::Class(), "Crypto++", Cryptopp<CryptoPP::CRC32>()},
        {THash_CRC32::Class(), "libgcrypt", ByteReversed(Gcrypt(GCRY_MD_CRC32))},
        {THash_CRC32::Class(), "Botan", ByteReversed(Botan("CRC32"))},
    };
    return Table;
}

// The name is both the benchmark's name and the key under which the summary looks up its rate, so
// both uses have to go through this function. The same holds for PeerName().
std::string OurName(const THashClass& Class) {
    return std::string("Ours/") + Class.ClassName;
}
// Needs a row with a library: a null Library would make the string construction undefined. Callers
// test for it first.
std::string PeerName(const TBenchRow& Row) {
    return std::string(Row.Library) + "/" + Row.Class.ClassName;
}

// Feeds full pieces and then the rest: 12,365 bytes go in as 4096, 4096, 4096 and 77. With zero
// bytes there is no update at all, only init and final.
std::string OurDigest(THash& Hash, const uint8_t* Data, size_t Bytes) {
    Hash.HashInit();
    for (size_t At = 0; At < Bytes; At += Piece)
        Hash.HashUpdate(Data + At, static_cast<int64_t>(std::min(Piece, Bytes - At)));
    Hash.HashFinal();
    return std::string(reinterpret_cast<const char*>(Hash.DigestBytes()), Hash.DigestSize());
}

// Cuts the data exactly as OurDigest() does, so both sides bear the same number of calls and the
// ratio compares like with like.
std::string PeerDigest(TPeerHash& Hash, const uint8_t* Data, size_t Bytes) {
    Hash.Start();
    for (size_t At = 0; At < Bytes; At += Piece)
        Hash.Feed(Data + At, std::min(Piece, Bytes - At));
    return Hash.Finish();
}

void Account(benchmark::State& State) {
    // This is what makes the library compute the bytes_per_second counter; without it ReportRuns()
    // would find no rate and the summary would stay empty.
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) *
                            static_cast<int64_t>(BufferBytes));
}

void RunOurs(benchmark::State& State, const THashClass* Class) {
    // Created outside the loop, so construction is not timed. One object can serve all iterations
    // because OurDigest() initialises it each time.
    const std::unique_ptr<THash> Hash = Class->Create(nullptr);
    for (auto _ : State)
        benchmark::DoNotOptimize(OurDigest(*Hash, Buffer().data(), BufferBytes));
    Account(State);
}

void RunPeer(benchmark::State& State, const TBenchRow* Row) {
    // No null check is needed for a row that Register() accepted, as its factory has already
    // produced a working hash there.
    const std::unique_ptr<TPeerHash> Hash = Row->Peer();
    for (auto _ : State)
        benchmark::DoNotOptimize(PeerDigest(*Hash, Buffer().data(), BufferBytes));
    Account(State);
}

// Registers ours once per class and every peer that is there and computes
// the same digest (checked over 3 pieces and a tail, so a wrong variant is
// not timed).
void Register() {
    std::vector<const THashClass*> Registered;
    const uint8_t* Sample = Buffer().data();
    // 3 * 4096 + 77 = 12,365 bytes: several full updates and an odd tail, so that buffering and
    // padding are compared too.
    const size_t SampleBytes = 3 * Piece + 77;
    for (const TBenchRow& Row : Rows()) {
        // Comes before the test for a library, so that a class without peers is still timed.
        if (std::find(Registered.begin(), Registered.end(), &Row.Class) == Registered.end()) {
            Registered.push_back(&Row.Class);
            benchmark::RegisterBenchmark(OurName(Row.Class).c_str(), RunOurs, &Row.Class)
                ->Unit(benchmark::kMillisecond);
        }
        // Must precede the call below: a row without a library has an empty factory, and calling
        // an empty std::function throws.
        if (!Row.Library) continue;
        const std::unique_ptr<TPeerHash> Peer = Row.Peer();
        if (!Peer) {
            std::fprintf(stderr, "hash_bench: %s is not available\n", PeerName(Row).c_str());
            continue;
        }
        const std::unique_ptr<THash> Ours = Row.Class.Create(nullptr);
        // Comparing strings checks the length as well as the bytes, so a variant with a shorter
        // digest is also turned away.
        if (PeerDigest(*Peer, Sample, SampleBytes) != OurDigest(*Ours, Sample, SampleBytes)) {
            std::fprintf(stderr, "hash_bench: %s disagrees with ours; not timed\n",
                         PeerName(Row).c_str());
            continue;
        }
        benchmark::RegisterBenchmark(PeerName(Row).c_str(), RunPeer, &Row)
            ->Unit(benchmark::kMillisecond);
    }
}

// Shows the aggregates of repeated runs and keeps the best rate of every
// benchmark: on a shared machine the best run is the one least disturbed.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        std::vector<Run> Shown;
        for (const Run& R : Runs) {
            // With repetitions only the aggregates are printed; a benchmark that runs once has
            // none, so its single run is shown.
            if (R.run_type == Run::RT_Aggregate || R.repetitions <= 1) Shown.push_back(R);
            // Only real runs count towards the best rate; aggregates such as the mean, and runs
            // that failed, do not.
            if (R.run_type != Run::RT_Iteration || R.error_occurred) continue;
            const auto Rate = R.counters.find("bytes_per_second");
            if (Rate == R.counters.end()) continue;
            // A new name starts at 0, so its first rate always replaces it. A counter of
            // 250,000,000 is kept as 250.
            double& Best = Rates[R.run_name.function_name];
            Best = std::max(Best, Rate->second.value / 1e6);
        }
        if (!Shown.empty()) ConsoleReporter::ReportRuns(Shown);
    }

    void PrintSummary() const {
        std::printf("\nSummary (MB/s = 10^6 bytes per CPU second, best run; ratio = ours / "
                    "fastest peer):\n");
        std::printf("  %-18s %9s  %-10s %9s  %s\n", "class", "ours", "peer", "peer", "ratio");
        std::vector<const THashClass*> Done;
        for (const TBenchRow& Row : Rows()) {
            if (std::find(Done.begin(), Done.end(), &Row.Class) != Done.end()) continue;
            Done.push_back(&Row.Class);
            const double Ours = Rate(OurName(Row.Class));
            // A class that did not run, for instance because of a filter on the command line, has
            // rate 0 and gets no line.
            if (Ours <= 0) continue;
            const char* Fastest = nullptr;
            double Best = 0;
            for (const TBenchRow& Other : Rows()) {
                if (&Other.Class != &Row.Class || !Other.Library) continue;
                const double Peer = Rate(PeerName(Other));
                // A peer that was not timed has rate 0 and can never win. On a tie the earlier row
                // stays.
                if (Peer > Best) {
                    Best = Peer;
                    Fastest = Other.Library;
                }
            }
            // Fastest is set only together with a Best above 0, so the division is sound. Ours at
            // 500 against 400 prints 1.25x.
            if (Fastest)
                std::printf("  %-18s %9.1f  %-10s %9.1f  %.2fx\n", Row.Class.ClassName, Ours,
                            Fastest, Best, Ours / Best);
            else
                std::printf("  %-18s %9.1f  %-10s %9s  -\n", Row.Class.ClassName, Ours, "(none)",
                            "-");
        }
    }

  private:
    double Rate(const std::string& Name) const {
        const auto Found = Rates.find(Name);
        return Found == Rates.end() ? 0 : Found->second;
    }

    std::map<std::string, double> Rates;
};

} // namespace

int main(int argc, char** argv) {
    // Defaults that the command line may override: repeated short runs in
    // random order, so that a burst of other work does not fall on one row.
    std::vector<char*> Arguments{argv[0], const_cast<char*>("--benchmark_repetitions=8"),
                                 const_cast<char*>("--benchmark_min_time=0.2"),
                                 const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    // The user's arguments come after the defaults, so for a flag given twice the later one, the
    // user's, takes effect.
    Arguments.insert(Arguments.end(), argv + 1, argv + argc);
    int Count = static_cast<int>(Arguments.size());
    // Keeps the rule that argv ends in a null pointer. Count was taken before, so the null is not
    // counted as an argument.
    Arguments.push_back(nullptr);
    argc = Count;
    argv = Arguments.data();
    benchmark::Initialize(&argc, argv);
    // A mistyped flag ends the program here, before Register() spends time filling the buffer and
    // checking digests.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Register();
    SummaryReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
