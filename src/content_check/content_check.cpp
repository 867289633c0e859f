#include "content_check/content_check.h"

#include "crypto/protection/exceptions.h"

#include <algorithm>

namespace quorvath {

ContentJudgement JudgeDecoding(std::string_view Coded, std::string_view Decoded) {
    if (std::min(Coded.size(), Decoded.size()) < ShortestJudged)
        return {ContentVerdict::TooShort, {}};
    return JudgeDecodingAtAnySize(Coded, Decoded);
}

ContentJudgement JudgeDecodingAtAnySize(std::string_view Coded, std::string_view Decoded) {
    using enum ContentVerdict;
    const size_t Size = std::min({Coded.size(), Decoded.size(), ContentWindowSize});
    Coded = Coded.substr(0, Size);
    Decoded = Decoded.substr(0, Size);

    // A right pass phrase on a coded file, by far the most frequent case,
    // mostly ends here, without asking libmagic (which costs a thousand times
    // more) and without reading the whole window.
    const bool CodedStartRandom = LooksRandom(Coded.substr(0, FirstLookSize));
    if (CodedStartRandom && !LooksRandom(Decoded.substr(0, FirstLookSize))) return {Fine, {}};
    // Both starts look random: most often random-looking content under a
    // header of its own (a photo, an archive), which libmagic names before
    // the whole window is counted.
    const bool DecodedKindAsked = CodedStartRandom;
    if (DecodedKindAsked && TrustedKind(Decoded)) return {Fine, {}};

    const double CodedChiSquare = ByteChiSquare(Coded);
    const double DecodedChiSquare = ByteChiSquare(Decoded);
    const bool CodedRandom = IsRandomChiSquare(CodedChiSquare);
    const bool DecodedRandom = IsRandomChiSquare(DecodedChiSquare);
    if (CodedRandom && !DecodedRandom) return {Fine, {}};
    if (!CodedRandom) {
        // Plain input, or coded in a mode that keeps repeated blocks (ECB).
        if (auto Kind = TrustedKind(Coded)) return {NotEncrypted, std::move(*Kind)};
        if (LooksLikeText(Coded)) return {NotEncrypted, "text"};
        // Structure that decoding destroyed, which a right pass phrase never
        // does.
        if (DecodedRandom || DecodedChiSquare * StructureLoss < CodedChiSquare)
            return {NotEncrypted, "plain data"};
        return {Fine, {}};
    }
    // Both look random: a wrong pass phrase, a random-looking plain file
    // given to decrypt, or content that is random itself (compressed data).
    if (LooksLikeText(Decoded) || !IsRandomChiSquare(DifferenceChiSquare(Decoded)) ||
        (!DecodedKindAsked && TrustedKind(Decoded)))
        return {Fine, {}};
    if (auto Kind = TrustedKind(Coded)) return {NotEncrypted, std::move(*Kind)};
    // Without libmagic a compressed file under its right pass phrase looks
    // just like a wrong one: let it through rather than refuse it.
    if (!MagicDatabaseLoaded()) return {Fine, {}};
    return {WrongKey, {}};
}

std::string ContentRefusal(std::string_view ShownFile, const ContentJudgement& Judgement) {
    const std::string File(ShownFile);
    switch (Judgement.Verdict) {
    case ContentVerdict::WrongKey:
        return File + ": decoding it gives random bytes; the pass phrase (or the cipher, mode or "
                      "key hash) is probably wrong. Nothing was written.";
    case ContentVerdict::NotEncrypted:
        return File + " does not look encrypted (it looks like " + Judgement.Kind +
               "). Nothing was written.";
    default:
        return {};
    }
}

void RefuseWrongDecoding(const std::string& File, std::string_view Coded,
                         std::string_view Decoded) {
    const std::string Refusal = ContentRefusal(ShownName(File), JudgeDecoding(Coded, Decoded));
    if (!Refusal.empty()) throw EContentRefused(Refusal);
}

} // namespace quorvath
