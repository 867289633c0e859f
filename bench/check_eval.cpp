// The content check measured: how often it errs, on random bytes and on the
// machine's own files, and what it costs beside the coding it guards.
//
//  1. Random bytes: the byte chi-square against the band that counts as
//     random, libmagic's answers (trusted or not), and wrong pass phrases on
//     short input.
//  2. Every regular file under the folders given (default /usr/share and
//     /usr/lib), its first window coded under a random pass phrase in memory:
//     false alarms (the right pass phrase refused), misses (a random wrong
//     pass phrase let through) by size, and plain files given to decrypt, by
//     kind. Short files are judged as well without the TooShort gate, to
//     show where the gate belongs.
//  3. Costs: the check per file and on the window of a 256 MiB file, beside
//     decoding 256 MiB with Blowfish cmCTS and coding one small file in place.
//
//   check_eval [FOLDER...]
//
// QUORVATH_CHECK_EVAL_FILES caps the files (0 or unset: all), and
// QUORVATH_CHECK_EVAL_WINDOW the bytes read of each (default and most: the
// check's window, 4 MiB). The work is shared by two threads
// (QUORVATH_CHECK_EVAL_JOBS), each with its own libmagic handle.
#include <magic.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "content_check/content_check.h"
#include "crypto/cipher/blowfish.h"
#include "crypto/managers/cipher_manager.h"

namespace {

using namespace quorvath;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration Span) {
    return std::chrono::duration<double>(Span).count();
}

// An unset or empty variable gives Default. Text that does not start with a number reads as 0,
// which Jobs raises to 1 and main takes as no cap on the files.
size_t Setting(const char* Name, size_t Default) {
    const char* Value = std::getenv(Name);
    return Value && *Value ? std::strtoull(Value, nullptr, 10) : Default;
}

// At least one thread, since with none Share would return without having done any work.
unsigned Jobs() {
    return static_cast<unsigned>(std::max<size_t>(1, Setting("QUORVATH_CHECK_EVAL_JOBS", 2)));
}

// Runs Work(I) for I in 0 .. Count - 1 on Jobs() threads.
void Share(size_t Count, const std::function<void(size_t)>& Work) {
    // The shared counter hands each index to exactly one thread, and a thread that finishes early
    // takes the next one, so a few large files do not leave the other thread idle. Work runs on
    // several threads at once: it may write only to what belongs to its own index, or must use a
    // lock or an atomic.
    std::atomic<size_t> Next{0};
    std::vector<std::thread> Threads;
    for (unsigned T = 0; T < Jobs(); ++T)
        Threads.emplace_back([&] {
            // Each thread stops at the first index out of range, so the counter ends beyond Count:
            // with 5 items and two threads it reaches 7.
            for (size_t I; (I = Next++) < Count;)
                Work(I);
        });
    // The threads hold references to Next, Count and Work, so all must have ended before this
    // function returns.
    for (std::thread& Thread : Threads)
        Thread.join();
}

// Takes one draw for each whole 8 bytes and one for each byte left over: 20 bytes need 2 + 4
// draws. The same generator state and size therefore give the same bytes, which the seeded
// measurements rely on.
std::string RandomBytes(std::mt19937_64& Random, size_t Size) {
    std::string Bytes(Size, '\0');
    size_t At = 0;
    for (; At + 8 <= Size; At += 8) {
        const uint64_t Word = Random();
        std::memcpy(&Bytes[At], &Word, 8);
    }
    for (; At < Size; ++At)
        Bytes[At] = static_cast<char>(Random());
    return Bytes;
}

// The program's coding: Blowfish in cmCTS under the RipeMD-256 digest of the
// pass phrase, one run from the first byte.
std::string Code(std::string_view PassPhrase, std::string Bytes, bool Encode,
                 TCipherMode Mode = cmCTS) {
    // A new cipher for each call, so no chaining state carries over from one call to the next, and
    // threads share nothing. Key set up is thus part of every timed call of Code. Bytes came in by
    // value and is coded over itself, so the caller's copy stays as it was and the length does not
    // change.
    TCipher_Blowfish Cipher;
    Cipher.Mode = Mode;
    Cipher.InitKey(PassPhrase);
    if (Encode)
        Cipher.EncipherBytes(Bytes.data(), Bytes.data(), static_cast<int64_t>(Bytes.size()));
    else
        Cipher.DecipherBytes(Bytes.data(), Bytes.data(), static_cast<int64_t>(Bytes.size()));
    return Bytes;
}

// There is no default case, so a compiler can warn when a new verdict is not handled; the question
// mark covers a value outside the enumeration.
const char* VerdictName(ContentVerdict Verdict) {
    switch (Verdict) {
    case ContentVerdict::Fine:
        return "Fine";
    case ContentVerdict::TooShort:
        return "TooShort";
    case ContentVerdict::WrongKey:
        return "WrongKey";
    case ContentVerdict::NotEncrypted:
        return "NotEncrypted";
    }
    return "?";
}

// libmagic's full answer for the reports (the check asks it without its text
// tests): one handle per thread.
std::string FullMimeType(std::string_view Bytes) {
    struct Handle {
        magic_t Magic = magic_open(MAGIC_MIME_TYPE | MAGIC_NO_CHECK_COMPRESS);
        Handle() {
            // A handle without its database is of no use. It is closed and set to null, so that
            // the destructor does not close it again and the lookup below answers "?".
            if (Magic && magic_load(Magic, nullptr) != 0) magic_close(Magic), Magic = nullptr;
        }
        ~Handle() {
            if (Magic) magic_close(Magic);
        }
    };
    // Two threads must not use one libmagic handle at the same time. This one is opened at a
    // thread's first call and closed when the thread ends; as Share starts new threads on each
    // call, the database is loaded anew for each of them.
    thread_local Handle Own;
    // At most the first 64 KiB are looked at. The text returned belongs to the handle and lasts
    // only until its next use, so it is copied into the result.
    const char* Mime =
        Own.Magic ? magic_buffer(Own.Magic, Bytes.data(), std::min<size_t>(Bytes.size(), 65536))
                  : nullptr;
    return Mime ? Mime : "?";
}

// Size classes of the reports.
const std::vector<std::pair<size_t, const char*>> kSizeClasses = {
    {1, "1-15 B"},           {16, "16-31 B"},
    {32, "32-63 B"},         {64, "64-127 B"},
    {128, "128-255 B"},      {256, "256-1023 B"},
    {1024, "1-4 KiB"},       {4096, "4-64 KiB"},
    {65536, "64 KiB-1 MiB"}, {1 << 20, "1 MiB and more"},
};

// Finds the last class whose lower bound is not above Size, which needs the bounds in ascending
// order. For 40 bytes it passes 16 and 32, stops at 64 and returns class 2, "32-63 B". Size 0
// would land in the first class, so the reports leave out empty files before they call this.
size_t SizeClass(size_t Size) {
    size_t Class = 0;
    while (Class + 1 < kSizeClasses.size() && Size >= kSizeClasses[Class + 1].first)
        ++Class;
    return Class;
}

// ---------------------------------------------------------------- 1. random

void RandomChiSquares() {
    std::printf(
        "\n== 1a. Byte chi-square of random bytes (band that counts as random: %.0f-%.0f)\n",
        RandomChiSquareAbove, RandomChiSquareBelow);
    std::printf("%10s %9s %8s %7s %8s %8s %9s %9s   %s\n", "size", "buffers", "mean", "sd", "min",
                "max", "below", "above", "differences: below, above");
    // Each pair is a buffer size and the number of buffers. The last one alone makes 300 x 4 MiB,
    // about 1.2 GiB of random bytes.
    const std::pair<size_t, size_t> Runs[] = {{16, 1000000},  {32, 1000000},  {64, 1000000},
                                              {128, 1000000}, {256, 1000000}, {1024, 1000000},
                                              {4096, 250000}, {65536, 20000}, {4 << 20, 300}};
    for (auto [Size, Count] : Runs) {
        // Both vectors get their full length before the threads start, so each index writes to its
        // own element and no lock is needed.
        std::vector<double> Values(Count), Differences(Count);
        Share(Count, [&](size_t I) {
            // The seed depends on size and index and not on the thread, so the numbers stay the
            // same whatever the thread count. Buffer 3 of size 16 has the seed 16 * 7919 + 3 =
            // 126707.
            std::mt19937_64 Random(Size * 7919 + I);
            const std::string Bytes = RandomBytes(Random, Size);
            Values[I] = ByteChiSquare(Bytes);
            Differences[I] = DifferenceChiSquare(Bytes);
        });
        size_t DifferencesOut[2] = {0, 0};
        for (double V : Differences) {
            // A value exactly on a bound counts as outside the band, just as RandomLooking treats
            // it.
            DifferencesOut[0] += V <= RandomChiSquareAbove;
            DifferencesOut[1] += V >= RandomChiSquareBelow;
        }
        double Sum = 0, Squares = 0;
        size_t Below = 0, Above = 0;
        for (double V : Values) {
            Sum += V;
            Squares += V * V;
            Below += V <= RandomChiSquareAbove;
            Above += V >= RandomChiSquareBelow;
        }
        // The deviation printed below is the root of the mean square less the squared mean. For
        // the values 1 and 3 the mean is 2 and the mean square 5, which gives 1.
        const double Mean = Sum / double(Count);
        std::printf("%10zu %9zu %8.1f %7.1f %8.1f %8.1f %9zu %9zu   %zu, %zu\n", Size, Count, Mean,
                    std::sqrt(Squares / double(Count) - Mean * Mean),
                    *std::min_element(Values.begin(), Values.end()),
                    *std::max_element(Values.begin(), Values.end()), Below, Above,
                    DifferencesOut[0], DifferencesOut[1]);
    }
}

void RandomMagic() {
    std::printf("\n== 1b. libmagic on random bytes (MIME types; * = trusted)\n");
    for (auto [Size, Count] :
         {std::pair<size_t, size_t>{64, 40000}, {256, 40000}, {1024, 40000}, {65536, 10000}}) {
        // Guards Types, Trusted and Text. It is taken only after the three libmagic and text
        // questions have been answered, so that the threads do not wait for each other during the
        // slow part.
        std::mutex Lock;
        std::map<std::string, size_t> Types;
        size_t Trusted = 0, Text = 0;
        const auto Start = Clock::now();
        Share(Count, [&](size_t I) {
            std::mt19937_64 Random(Size * 104729 + I);
            const std::string Bytes = RandomBytes(Random, Size);
            const std::string Mime = MagicMimeType(Bytes);
            const bool IsTrusted = TrustedKind(Bytes).has_value();
            const bool IsText = LooksLikeText(Bytes);
            std::lock_guard Hold(Lock);
            // The star is part of the key, so a type that is trusted for some buffers and not for
            // others gets two rows.
            ++Types[Mime + (IsTrusted ? " *" : "")];
            Trusted += IsTrusted;
            Text += IsText;
        });
        // Wall time times threads gives the thread time spent on a buffer: 2 s on two threads for
        // 40,000 buffers are 100 us each. Making the random bytes is included.
        std::printf(
            "%zu buffers of %zu bytes (%.0f us each on %u threads): %zu trusted, %zu text\n", Count,
            Size, 1e6 * Seconds(Clock::now() - Start) * Jobs() / double(Count), Jobs(), Trusted,
            Text);
        for (const auto& [Mime, Number] : Types)
            std::printf("  %8zu  %s\n", Number, Mime.c_str());
    }
}

// A wrong pass phrase on short input: the coded bytes and their decoding both
// random. Judged without the TooShort gate, to show where it belongs.
void ShortWrongKeys() {
    std::printf("\n== 1c. Wrong pass phrases on short input (random bytes decoded to random "
                "bytes), judged at any size\n");
    // With 20,000 trials a single miss shows as 0.0050%, so rarer errors cannot be told from none.
    constexpr size_t Trials = 20000;
    for (size_t Size : {8, 12, 16, 24, 32, 48, 64, 96, 128}) {
        std::atomic<size_t> Missed{0};
        Share(Trials, [&](size_t I) {
            // One generator supplies first the coded bytes and then their supposed decoding, so
            // the two are unrelated, as they are under a wrong pass phrase. No cipher is needed
            // for this.
            std::mt19937_64 Random(Size * 65537 + I);
            const std::string Coded = RandomBytes(Random, Size);
            // Any answer but WrongKey counts as a miss, NotEncrypted included.
            Missed += JudgeDecodingAtAnySize(Coded, RandomBytes(Random, Size)).Verdict !=
                      ContentVerdict::WrongKey;
        });
        std::printf("  %4zu B: %5zu of %zu missed (%.4f%%)%s\n", Size, Missed.load(), Trials,
                    100.0 * double(Missed) / Trials, Size < ShortestJudged ? "  (TooShort)" : "");
    }
}

// ---------------------------------------------------------------- 2. files

struct FileResult {
    // An empty or unreadable file has only its path set and keeps Size 0; the reports use that to
    // leave it out.
    std::string Path;
    size_t Size = 0; // bytes judged (the window)
    std::string Mime;
    double PlainChiSquare = 0;
    // Right compares the coded bytes with the plain ones, Wrong compares them with their decoding
    // under another pass phrase, and Direction takes the plain bytes as if they were coded, as
    // when a user decrypts a file that was not encrypted.
    ContentJudgement Right, Wrong, Direction;          // the judge as it stands
    ContentJudgement RightAny, WrongAny, DirectionAny; // without the TooShort gate
    bool StatisticsAloneRefuse = false; // both random and no text: refused without libmagic
    ContentJudgement Ecb;               // the right pass phrase in ECB, which keeps repeated blocks
    double EcbGain = 0;                 // chi-square of the ECB coding / that of the plain bytes
    double DirectionLoss = 0;           // chi-square of the plain bytes / that of their decoding
    bool EcbCodedRandom = false;
    bool OnlyStatistics = false; // plain, but neither text nor a trusted kind: the ratio decides
    double RightMicros = 0;      // the judge on the right decoding
};

std::vector<std::string> ListFiles(const std::vector<std::string>& Folders) {
    std::vector<std::string> Files;
    namespace fs = std::filesystem;
    for (const std::string& Folder : Folders) {
        // With an error code instead of exceptions, a folder that cannot be opened adds nothing,
        // and an error on the way ends the walk of that folder only; the folders after it are
        // still listed.
        std::error_code Error;
        for (fs::recursive_directory_iterator
                 It(Folder, fs::directory_options::skip_permission_denied, Error),
             End;
             It != End; It.increment(Error)) {
            if (Error) break;
            // is_regular_file follows links, so links need their own test; without it a file could
            // be judged once for itself and again for each link to it.
            if (It->is_regular_file(Error) && !It->is_symlink(Error))
                Files.push_back(It->path().string());
        }
    }
    // The walk has no fixed order. JudgeFiles seeds by position in the list and main samples by
    // position, so sorting makes a second run on the same files give the same results.
    std::sort(Files.begin(), Files.end());
    return Files;
}

// Makes room for Most bytes and cuts the buffer to what was really read: a file of 100 bytes gives
// 100. A file that cannot be opened gives an empty string and is then counted among the empty
// ones.
std::string ReadStart(const std::string& Path, size_t Most) {
    std::ifstream File(Path, std::ios::binary);
    std::string Bytes(Most, '\0');
    File.read(Bytes.data(), static_cast<std::streamsize>(Most));
    Bytes.resize(static_cast<size_t>(File.gcount()));
    return Bytes;
}

// Each file is read once and judged in every way the reports need, all in memory, so nothing on
// the disk changes. The results have their full length from the start and each thread fills only
// the entry of its own index. The order of the list is kept, and ReportFiles works on the finished
// results without touching the files again.
std::vector<FileResult> JudgeFiles(const std::vector<std::string>& Files, size_t Window) {
    std::vector<FileResult> Results(Files.size());
    std::atomic<size_t> Done{0};
    Share(Files.size(), [&](size_t I) {
        FileResult& R = Results[I];
        R.Path = Files[I];
        const std::string Plain = ReadStart(Files[I], Window);
        R.Size = Plain.size();
        if (Plain.empty()) return;
        // Seeded by the position in the list, so a file keeps its two pass phrases from run to run
        // as long as the list stays the same.
        std::mt19937_64 Random(I * 31337 + 1);
        // The length is drawn before the bytes, from 8 to 31. The pass phrase may hold any byte
        // value, zero included.
        const std::string Pass = RandomBytes(Random, 8 + Random() % 24);
        std::string Wrong = RandomBytes(Random, 8 + Random() % 24);
        const std::string Coded = Code(Pass, Plain, true);
        // The right pass phrase decodes Coded back to Plain (the file format
        // tests hold that), so Plain stands for the right decoding.
        const auto Start = Clock::now();
        R.Right = JudgeDecoding(Coded, Plain);
        // Only this judgement is timed, so the coding and the libmagic calls made for the reports
        // stay out of section 2e.
        R.RightMicros = 1e6 * Seconds(Clock::now() - Start);
        const std::string WrongDecoded = Code(Wrong, Coded, false);
        R.Wrong = JudgeDecoding(Coded, WrongDecoded);
        // The plain bytes put through decoding, which is what decrypting an unencrypted file would
        // produce.
        const std::string PlainDecoded = Code(Pass, Plain, false);
        R.Direction = JudgeDecoding(Plain, PlainDecoded);
        R.RightAny = JudgeDecodingAtAnySize(Coded, Plain);
        R.WrongAny = JudgeDecodingAtAnySize(Coded, WrongDecoded);
        R.DirectionAny = JudgeDecodingAtAnySize(Plain, PlainDecoded);
        R.Mime = FullMimeType(Plain);
        R.PlainChiSquare = ByteChiSquare(Plain);
        // All three must hold: the coding and the plain bytes both look random, and the plain
        // bytes are not text. Statistics then have nothing left to tell a right decoding from a
        // wrong one.
        R.StatisticsAloneRefuse = LooksRandom(Coded) && LooksRandom(Plain) && !LooksLikeText(Plain);
        const std::string EcbCoded = Code(Pass, Plain, true, cmECB);
        R.Ecb = JudgeDecoding(EcbCoded, Plain);
        // The lower limit of 1 keeps a chi-square near or at zero from making the ratio huge or
        // undefined; the next ratio uses the same limit.
        R.EcbGain = ByteChiSquare(EcbCoded) / std::max(R.PlainChiSquare, 1.0);
        // Large when decoding destroyed the structure of the plain bytes: 50000 before and 250
        // after give a loss of 200.
        R.DirectionLoss = R.PlainChiSquare / std::max(ByteChiSquare(PlainDecoded), 1.0);
        R.EcbCodedRandom = LooksRandom(EcbCoded);
        R.OnlyStatistics = !LooksRandom(Plain) && !LooksLikeText(Plain) && !TrustedKind(Plain);
        // The increment returns a different number to each thread, so each ten-thousandth file is
        // reported once.
        const size_t Count = ++Done;
        if (Count % 10000 == 0) std::fprintf(stderr, "  %zu files judged\n", Count);
    });
    return Results;
}

// TooShort is no refusal: the judge gave no opinion on the content, so it counts neither as a
// false alarm nor as a catch.
bool Refused(const ContentJudgement& J) {
    return J.Verdict == ContentVerdict::WrongKey || J.Verdict == ContentVerdict::NotEncrypted;
}

bool RandomLooking(const FileResult& R) {
    return R.PlainChiSquare > RandomChiSquareAbove && R.PlainChiSquare < RandomChiSquareBelow;
}

void ReportFiles(const std::vector<FileResult>& Results, double WallSeconds) {
    size_t Judged = 0;
    uint64_t Bytes = 0;
    // Size 0 marks the files that were not judged, so the number of empty ones is the total less
    // Judged.
    for (const FileResult& R : Results)
        if (R.Size) ++Judged, Bytes += R.Size;
    std::printf("\n== 2. Files: %zu (%zu empty, not judged), %.1f MiB judged, %.0f s on %u "
                "threads\n",
                Results.size(), Results.size() - Judged, double(Bytes) / 1048576.0, WallSeconds,
                Jobs());

    std::printf("\n-- 2a. False alarms: the right pass phrase refused\n");
    size_t Alarms = 0, AlarmsRandom = 0, Statistics = 0, StatisticsTrusted = 0;
    for (const FileResult& R : Results) {
        if (!R.Size) continue;
        // Counted before the test for a refusal, since it is about files the judge may well have
        // let through. Those it called Fine show how often the statistics alone would have been
        // wrong.
        if (R.StatisticsAloneRefuse) {
            ++Statistics;
            StatisticsTrusted += R.Right.Verdict == ContentVerdict::Fine;
        }
        if (!Refused(R.Right)) continue;
        ++Alarms;
        AlarmsRandom += RandomLooking(R);
        std::printf("  %-12s %-24s %9zu B  chi2 %9.1f%s  %s  %s\n", VerdictName(R.Right.Verdict),
                    R.Mime.c_str(), R.Size, R.PlainChiSquare,
                    RandomLooking(R) ? " (random-looking content)" : "", R.Right.Kind.c_str(),
                    R.Path.c_str());
    }
    // The divisor is at least 1, so a run without any judged file prints 0% and does not divide by
    // zero.
    std::printf("  %zu false alarms in %zu files (%.4f%%); %zu on random-looking content, %zu on "
                "other content\n",
                Alarms, Judged, 100.0 * double(Alarms) / double(std::max<size_t>(Judged, 1)),
                AlarmsRandom, Alarms - AlarmsRandom);
    std::printf("  the statistics alone (no libmagic) would refuse %zu right pass phrases, %zu of "
                "them on files libmagic names\n",
                Statistics, StatisticsTrusted);

    std::printf("\n-- 2b. Wrong pass phrases (one random wrong pass phrase per file), by size\n");
    std::printf("  %-16s %8s %9s %8s %8s   %s\n", "size", "files", "WrongKey", "missed", "TooShort",
                "without the gate: missed / false alarms");
    struct Tally {
        // Caught, Missed and Short add up to Files. The two Any counts come from the judgement
        // without the gate and are separate from that sum.
        size_t Files = 0, Caught = 0, Missed = 0, Short = 0, AnyMissed = 0, AnyAlarms = 0;
    };
    std::vector<Tally> BySize(kSizeClasses.size());
    for (const FileResult& R : Results) {
        if (!R.Size) continue;
        Tally& T = BySize[SizeClass(R.Size)];
        ++T.Files;
        if (R.Wrong.Verdict == ContentVerdict::WrongKey)
            ++T.Caught;
        else if (R.Wrong.Verdict == ContentVerdict::TooShort)
            ++T.Short;
        else
            ++T.Missed;
        // Counted for each judged file, also for those that the gate answers with TooShort, so
        // that both ways of judging can be compared within one size class.
        T.AnyMissed += R.WrongAny.Verdict != ContentVerdict::WrongKey;
        // Random-looking content is left out here, while section 2a counts it and shows it apart,
        // so the two totals need not agree.
        T.AnyAlarms += Refused(R.RightAny) && !RandomLooking(R);
    }
    for (size_t C = 0; C < kSizeClasses.size(); ++C) {
        const Tally& T = BySize[C];
        std::printf("  %-16s %8zu %9zu %8zu %8zu   %zu / %zu\n", kSizeClasses[C].second, T.Files,
                    T.Caught, T.Missed, T.Short, T.AnyMissed, T.AnyAlarms);
    }
    for (const FileResult& R : Results)
        if (R.Size && R.Wrong.Verdict != ContentVerdict::WrongKey &&
            R.Wrong.Verdict != ContentVerdict::TooShort)
            std::printf("  missed: %s %zu B %s -> %s %s\n", R.Mime.c_str(), R.Size, R.Path.c_str(),
                        VerdictName(R.Wrong.Verdict), R.Wrong.Kind.c_str());
    // Only files below the gate, and of these only the ones that would have been judged wrongly
    // without it, either as a miss or as a false alarm.
    for (const FileResult& R : Results)
        if (R.Size && R.Size < ShortestJudged &&
            (R.WrongAny.Verdict != ContentVerdict::WrongKey || Refused(R.RightAny)))
            std::printf("  short: %zu B %s %s: wrong pass phrase -> %s %s; right -> %s %s\n",
                        R.Size, R.Mime.c_str(), R.Path.c_str(), VerdictName(R.WrongAny.Verdict),
                        R.WrongAny.Kind.c_str(), VerdictName(R.RightAny.Verdict),
                        R.RightAny.Kind.c_str());
    std::printf("  (\"without the gate\": files of this size judged as if no size were too short; "
                "false alarms counted on content that is not random-looking)\n");

    std::printf("\n-- 2c. Plain files given to decrypt, by libmagic's MIME type\n");
    std::printf("  %-44s %7s %12s %8s %6s %8s\n", "kind", "files", "NotEncrypted", "WrongKey",
                "Fine", "TooShort");
    // The verdict's number is the index into the array, so the four verdicts must have the values
    // 0 to 3; a fifth needs a larger array. A new kind starts with four zeros.
    std::map<std::string, std::array<size_t, 4>> ByKind;
    for (const FileResult& R : Results)
        if (R.Size) ++ByKind[R.Mime][static_cast<size_t>(R.Direction.Verdict)];
    for (const auto& [Mime, Counts] : ByKind) {
        const size_t Files = Counts[0] + Counts[1] + Counts[2] + Counts[3];
        std::printf("  %-44s %7zu %12zu %8zu %6zu %8zu\n", Mime.c_str(), Files,
                    Counts[size_t(ContentVerdict::NotEncrypted)],
                    Counts[size_t(ContentVerdict::WrongKey)], Counts[size_t(ContentVerdict::Fine)],
                    Counts[size_t(ContentVerdict::TooShort)]);
    }
    std::map<std::string, size_t> FineKinds;
    for (const FileResult& R : Results)
        if (R.Size && R.Direction.Verdict == ContentVerdict::Fine) ++FineKinds[R.Mime];
    size_t Shown = 0;
    // Shown is raised only for files that pass the tests before it, so the first 40 such files are
    // listed; the table above still counts all of them.
    for (const FileResult& R : Results)
        if (R.Size && R.Direction.Verdict == ContentVerdict::Fine && Shown++ < 40)
            std::printf("  let through: %s %zu B chi2 %.0f %s\n", R.Mime.c_str(), R.Size,
                        R.PlainChiSquare, R.Path.c_str());

    // Sorted from the smallest loss up, so the files closest to being let through come first.
    // Text, trusted kinds, random-looking content and files below the gate are not in the list,
    // since this ratio does not decide for them.
    std::vector<std::pair<double, std::string>> Losses;
    for (const FileResult& R : Results)
        if (R.Size >= ShortestJudged && R.OnlyStatistics)
            Losses.emplace_back(R.DirectionLoss, R.Mime + " " + R.Path);
    std::sort(Losses.begin(), Losses.end());
    std::printf(
        "  plain files that are neither text nor of a trusted kind nor random-looking: %zu; "
        "chi-square of the plain bytes / of their decoding (the factor %.0f decides):\n",
        Losses.size(), StructureLoss);
    for (size_t I = 0; I < Losses.size() && I < 12; ++I)
        std::printf("    %10.2f  %s\n", Losses[I].first, Losses[I].second.c_str());
    // With an even number of files this is the upper of the two middle values: of four, the third.
    if (!Losses.empty()) std::printf("    ... median %.1f\n", Losses[Losses.size() / 2].first);

    std::printf("\n-- 2d. The right pass phrase in cmECB (repeated blocks stay repeated)\n");
    size_t EcbAlarms = 0;
    std::vector<std::pair<double, std::string>> Gains;
    for (const FileResult& R : Results) {
        if (!R.Size) continue;
        // The gain is collected only where the ECB coding does not look random, but refusals are
        // counted for every judged file, so a refused file may be missing from the list of gains.
        if (!R.EcbCodedRandom) Gains.emplace_back(R.EcbGain, R.Mime + " " + R.Path);
        if (!Refused(R.Ecb)) continue;
        ++EcbAlarms;
        std::printf("  %-12s %-24s %9zu B  chi2 %9.1f  gain %.2f  %s  %s\n",
                    VerdictName(R.Ecb.Verdict), R.Mime.c_str(), R.Size, R.PlainChiSquare, R.EcbGain,
                    R.Ecb.Kind.c_str(), R.Path.c_str());
    }
    // Sorting through reverse iterators puts the largest gains first, those nearest to the limit.
    std::sort(Gains.rbegin(), Gains.rend());
    std::printf("  %zu false alarms; %zu files whose ECB coding is not random-looking, where "
                "chi-square of the coding / of the plain bytes must stay below %.0f; highest:\n",
                EcbAlarms, Gains.size(), StructureLoss);
    for (size_t I = 0; I < Gains.size() && I < 8; ++I)
        std::printf("    %6.2f  %s\n", Gains[I].first, Gains[I].second.c_str());
    std::printf("\n-- 2e. The judge's time on the right decoding, by size (on %u busy threads)\n",
                Jobs());
    // One list of times for each size class, in the order of kSizeClasses.
    std::vector<std::vector<double>> Time(kSizeClasses.size());
    for (const FileResult& R : Results)
        if (R.Size) Time[SizeClass(R.Size)].push_back(R.RightMicros);
    for (size_t C = 0; C < kSizeClasses.size(); ++C) {
        std::vector<double>& T = Time[C];
        if (T.empty()) continue;
        std::sort(T.begin(), T.end());
        // The index for 99% is rounded down and stays inside the list: 200 times give entry 198.
        // With 100 times or fewer it is the last entry, so the slowest file is shown.
        std::printf("  %-16s median %8.2f us, 99%% below %9.2f us\n", kSizeClasses[C].second,
                    T[T.size() / 2], T[T.size() * 99 / 100]);
    }
}

// ---------------------------------------------------------------- 3. costs

// The best of Rounds runs of Work, in seconds.
double Best(int Rounds, const std::function<void()>& Work) {
    // The start value is larger than any real time, so the first round replaces it. The smallest
    // time is kept because other load on the machine can only add to it. Work is run again and
    // again on the same data, so it must leave things in a state that its next round can use.
    double Fastest = 1e30;
    for (int I = 0; I < Rounds; ++I) {
        const auto Start = Clock::now();
        Work();
        Fastest = std::min(Fastest, Seconds(Clock::now() - Start));
    }
    return Fastest;
}

// Text-like plain bytes: the start of a real text file, repeated.
std::string PlainText(size_t Size) {
    // Where this file is missing, one repeated sentence takes its place, so the measurement still
    // runs but on more uniform text.
    std::string Sample = ReadStart("/usr/share/common-licenses/GPL-3", 1 << 20);
    if (Sample.empty()) Sample = "The quick brown fox jumps over the lazy dog.\n";
    std::string Bytes;
    // Overshoots by at most one sample, then cuts to the exact size.
    while (Bytes.size() < Size)
        Bytes += Sample;
    Bytes.resize(Size);
    return Bytes;
}

void Costs() {
    std::printf("\n== 3. Costs (best of repeated runs, one thread)\n");
    {
        std::vector<double> Loads;
        // Each thread is joined before the next one starts, so a load is measured by itself and
        // the vector needs no lock. New threads are used because a thread that has already loaded
        // its database would not show the cost.
        for (int I = 0; I < 4; ++I)
            std::thread([&] {
                const auto Start = Clock::now();
                MagicDatabaseLoaded();
                Loads.push_back(1e3 * Seconds(Clock::now() - Start));
            }).join();
        std::printf("  loading the magic database on a new thread: %.2f ms (first in the process: "
                    "%.2f ms)\n",
                    *std::min_element(Loads.begin() + 1, Loads.end()), Loads.front());
    }
    std::mt19937_64 Random(5);
    const std::string Pass = "a pass phrase for the measurement";
    std::printf("  %-34s %12s\n", "the judge on", "time");
    for (size_t Size : {size_t{64}, size_t{1024}, size_t{4096}, size_t{65536}, ContentWindowSize}) {
        const std::string Plain = PlainText(Size);
        const std::string Coded = Code(Pass, Plain, true);
        const std::string Wrong = Code("another pass phrase", Coded, false);
        // Fewer rounds for the larger sizes keep the whole section short, as one judgement there
        // takes much longer.
        const int Rounds = Size >= 65536 ? 50 : 2000;
        const double Right = Best(Rounds, [&] { JudgeDecoding(Coded, Plain); });
        const double WrongKey = Best(Size >= 65536 ? 10 : 50, [&] { JudgeDecoding(Coded, Wrong); });
        // The decoding is inside the timed part, key set up included, because it has to happen
        // before this question can be put to the judge.
        const double Direction =
            Best(Size >= 65536 ? 10 : 50, [&] { JudgeDecoding(Plain, Code(Pass, Plain, false)); });
        std::printf("  %8zu B: right decoding %10.2f us; wrong pass phrase %9.1f us; plain given "
                    "to decrypt %9.1f us (with its decoding)\n",
                    Size, 1e6 * Right, 1e6 * WrongKey, 1e6 * Direction);
    }

    // Content that looks random but for its header, under the right pass
    // phrase: libmagic has to be asked.
    for (size_t Size : {size_t{4096}, size_t{1} << 20}) {
        std::string Noise = RandomBytes(Random, Size);
        // The header replaces the first four bytes of the noise, so the total stays at Size.
        const std::string Jpeg = "\xFF\xD8\xFF\xE0" + Noise.substr(4);
        // The length is given because the header contains zero bytes; without it the string would
        // end after the third byte.
        std::string Gzip("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
        Gzip += Noise.substr(10);
        for (const auto& [What, Plain] :
             {std::pair<const char*, const std::string&>{"JPEG", Jpeg}, {"gzip", Gzip}}) {
            const std::string Coded = Code(Pass, Plain, true);
            const double Check = Best(20, [&] { JudgeDecoding(Coded, Plain); });
            // Each round sets up the key again, which weighs much more on 4096 bytes than on 1
            // MiB, so the two percentages cannot be compared directly.
            const double Decode = Best(20, [&] { Code(Pass, Coded, false); });
            std::printf(
                "  %8zu B of random-looking %s, right decoding: %.1f us, %.0f%% of coding it "
                "in memory, key set up included (%.1f us)\n",
                Size, What, 1e6 * Check, 100.0 * Check / Decode, 1e6 * Decode);
        }
    }

    // A 256 MiB file: the check sees its first window only.
    const size_t Large = size_t{256} << 20;
    std::string Buffer = PlainText(Large);
    TCipher_Blowfish Cipher;
    Cipher.InitKey(Pass);
    Cipher.EncipherBytes(Buffer.data(), Buffer.data(), int64_t(Large));
    // Copied before the timed loop, which decodes Buffer over itself and would destroy the coded
    // bytes.
    const std::string CodedWindow = Buffer.substr(0, ContentWindowSize);
    const std::string PlainWindow = PlainText(ContentWindowSize);
    // The first round decodes the coded text, the later ones decode whatever the round before left
    // behind. Only the time matters here; the bytes are not used again.
    const double Decode = Best(3, [&] {
        Cipher.ResetChain();
        // 256 MiB are exactly 65,536 pieces of 4096 bytes, so the last piece is a full one and
        // none reaches past the buffer.
        for (size_t At = 0; At < Large; At += 4096)
            Cipher.DecipherBytes(&Buffer[At], &Buffer[At], 4096);
    });
    const double Check = Best(20, [&] { JudgeDecoding(CodedWindow, PlainWindow); });
    std::printf("  256 MiB: decoding with Blowfish cmCTS %.1f ms (%.1f MB/s); the check on its "
                "window %.3f ms: %.3f%% of the decoding\n",
                1e3 * Decode, double(Large) / Decode / 1e6, 1e3 * Check, 100.0 * Check / Decode);
    Buffer.clear();
    // Clearing alone would keep the memory; this asks for the 256 MiB back before the small files
    // are measured.
    Buffer.shrink_to_fit();

    // A small file coded in place, as the batch codes it, against the check
    // on the same bytes.
    namespace fs = std::filesystem;
    // A folder in memory is preferred, so that the time in place shows the program's own work and
    // not the speed of a disk.
    const fs::path Folder =
        fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path Dir = Folder / ("quorvath-check-eval-" + std::to_string(::getpid()));
    // Creates Dir as well as its state folder. The variable set next has to be in place before the
    // cipher manager below is made.
    fs::create_directories(Dir / "state");
    ::setenv("XDG_STATE_HOME", (Dir / "state").c_str(), 1);
    for (size_t Size : {size_t{1024}, size_t{4096}}) {
        constexpr int Files = 400;
        const std::string Plain = PlainText(Size);
        // The second size writes over the files of the first, which were left encrypted, so each
        // size starts from plain files.
        for (int I = 0; I < Files; ++I)
            std::ofstream(Dir / std::to_string(I), std::ios::binary) << Plain;
        TCipherManager Manager;
        Manager.InitKey(Pass);
        // Rounds alternate between encrypting and decrypting, so each one finds the files in the
        // state it needs: rounds 1, 3 and 5 encrypt, 2 and 4 decrypt. The best time may come from
        // either direction, and the division by Files makes it a time per file.
        bool Encode = true;
        const double InPlace = Best(5,
                                    [&] {
                                        for (int I = 0; I < Files; ++I) {
                                            const std::string Name =
                                                (Dir / std::to_string(I)).string();
                                            if (Encode)
                                                Manager.EncryptFile(Name, "");
                                            else
                                                Manager.DecryptFile(Name, "");
                                        }
                                        Encode = !Encode;
                                    }) /
                               Files;
        std::string Bytes = Plain;
        // Uses the cipher whose key was set for the large file, so unlike the decoding of the JPEG
        // and gzip samples above, no key set up is included here.
        const double InMemory = Best(2000, [&] {
            Cipher.ResetChain();
            Cipher.DecipherBytes(Bytes.data(), Bytes.data(), int64_t(Size));
        });
        const std::string Coded = Code(Pass, Plain, true);
        const double Check = Best(5000, [&] { JudgeDecoding(Coded, Plain); });
        std::printf("  %zu B file: coded in place (EncryptFile/DecryptFile, %s) %.1f us, decoded "
                    "in memory %.2f us; the check %.2f us: %.1f%% of the file in place, %.0f%% of "
                    "decoding it in memory\n",
                    Size, Folder.c_str(), 1e6 * InPlace, 1e6 * InMemory, 1e6 * Check,
                    100.0 * Check / InPlace, 100.0 * Check / InMemory);
    }
    fs::remove_all(Dir);
}

} // namespace

// The costs and the random tests need no files and run first; only then are the folders listed,
// thinned out, judged and reported. Progress goes to stderr, so the report on stdout can be
// redirected by itself.
int main(int argc, char** argv) {
    std::vector<std::string> Folders(argv + 1, argv + argc);
    if (Folders.empty()) Folders = {"/usr/share", "/usr/lib"};
    std::printf("content check evaluation: shortest judged %zu B, window %zu B, chi-square band "
                "%.0f-%.0f, text: at most %.0f%% of bytes above 127 unless UTF-8; magic database "
                "%s\n",
                ShortestJudged, ContentWindowSize, RandomChiSquareAbove, RandomChiSquareBelow,
                100 * TextHighShare, MagicDatabaseLoaded() ? "loaded" : "NOT LOADED");

    Costs();
    RandomChiSquares();
    RandomMagic();
    ShortWrongKeys();

    std::vector<std::string> Files = ListFiles(Folders);
    const size_t Cap = Setting("QUORVATH_CHECK_EVAL_FILES", 0);
    if (Cap && Files.size() > Cap) {
        // An even spread over the sorted list, so that every folder is sampled.
        std::vector<std::string> Sample;
        // The product is taken before the division, which spreads the rounding: 10 files with a
        // cap of 4 give the positions 0, 2, 5 and 7. As there are more files than Cap, no position
        // comes up twice.
        for (size_t I = 0; I < Cap; ++I)
            Sample.push_back(Files[I * Files.size() / Cap]);
        Files.swap(Sample);
    }
    // The setting can only make the window smaller; a larger value is cut to the check's own
    // window.
    const size_t Window =
        std::min(Setting("QUORVATH_CHECK_EVAL_WINDOW", ContentWindowSize), ContentWindowSize);
    std::fprintf(stderr, "judging %zu files (first %zu bytes of each)\n", Files.size(), Window);
    const auto Start = Clock::now();
    const std::vector<FileResult> Results = JudgeFiles(Files, Window);
    // The time is taken before ReportFiles starts, so it covers the reading and judging of the
    // files but neither the listing nor the printing.
    ReportFiles(Results, Seconds(Clock::now() - Start));
    return 0;
}
