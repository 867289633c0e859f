/*
 * Recodes a buffer in place by running two coders over it in turn, From with the inverse of the
 * action that To gets.
 */
#include "crypto/protection/recoder.h"

#include "crypto/protection/exceptions.h"

namespace quorvath {

namespace {

TAction Inverse(TAction Action) {
    if (Action != actEncode && Action != actDecode)
        throw EProtection("a recoder only encodes and decodes");
    return Action == actEncode ? actDecode : actEncode;
}

} // namespace

void TRecoder::BeginCoding(TAction Action) {
    // Inverse throws for other actions before either coder has begun.
    From.BeginCoding(Inverse(Action));
    To.BeginCoding(Action);
}

void TRecoder::EndCoding(TAction Action) {
    To.EndCoding(Action);
    From.EndCoding(Inverse(Action));
}

void TRecoder::CodeChunk(uint8_t* Buffer, int64_t Size, TAction Action) {
    const TAction Back = Inverse(Action);
    // The coder that decodes goes first, since the other needs the plain text.
    if (Action == actEncode) {
        From.CodeChunk(Buffer, Size, Back);
        To.CodeChunk(Buffer, Size, Action);
    } else {
        To.CodeChunk(Buffer, Size, Action);
        From.CodeChunk(Buffer, Size, Back);
    }
}

} // namespace quorvath
