#include "content_check/byte_statistics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quorvath {

namespace {

// Counted in pieces so that 16-bit counters cannot overflow (four tables
// share a piece): small tables are quick to empty, which is most of the time
// the first look takes.
constexpr size_t kCountPiece = 65536;

// Bytes of a text besides the printable ones: BS, TAB, LF, VT, FF, CR, ESC
// (backspaces in formatted manual pages, escapes in coloured logs).
bool IsTextControl(uint8_t Byte) {
    return (Byte >= 0x08 && Byte <= 0x0D) || Byte == 0x1B;
}

bool IsTextByte(uint8_t Byte) {
    return Byte >= 0x20 ? Byte != 0x7F : IsTextControl(Byte);
}

// Valid UTF-8, a sequence cut by the end of Bytes included.
bool IsUtf8Prefix(const uint8_t* Bytes, size_t Size) {
    size_t At = 0;
    while (At < Size) {
        const uint8_t Lead = Bytes[At];
        if (Lead < 0x80) {
            ++At;
            continue;
        }
        size_t Length;
        uint8_t Low = 0x80, High = 0xBF; // the range of the second byte
        if (Lead >= 0xC2 && Lead <= 0xDF)
            Length = 2;
        else if (Lead >= 0xE0 && Lead <= 0xEF) {
            Length = 3;
            if (Lead == 0xE0)
                Low = 0xA0; // no overlong forms
            else if (Lead == 0xED)
                High = 0x9F; // no surrogates
        } else if (Lead >= 0xF0 && Lead <= 0xF4) {
            Length = 4;
            if (Lead == 0xF0)
                Low = 0x90;
            else if (Lead == 0xF4)
                High = 0x8F; // nothing above U+10FFFF
        } else
            return false;
        for (size_t I = 1; I < Length; ++I) {
            if (At + I == Size) return true;
            const uint8_t Next = Bytes[At + I];
            if (I == 1 ? (Next < Low || Next > High) : (Next < 0x80 || Next > 0xBF)) return false;
        }
        At += Length;
    }
    return true;
}

// Pearson's chi-square of the counts of Count values (the values of the
// bytes, or of their differences) against an even spread.
template <typename ValueOf> double ChiSquareOf(const uint8_t* Data, size_t Count, ValueOf ValueAt) {
    if (Count == 0) return 0;
    uint64_t Totals[256];
    // Four tables side by side, so that runs of one value do not wait on
    // the same counter.
    uint16_t Counts[4][256];
    for (size_t Start = 0; Start < Count; Start += kCountPiece) {
        const size_t End = std::min(Count, Start + kCountPiece);
        std::memset(Counts, 0, sizeof Counts);
        size_t At = Start;
        for (; At + 4 <= End; At += 4) {
            ++Counts[0][ValueAt(Data, At)];
            ++Counts[1][ValueAt(Data, At + 1)];
            ++Counts[2][ValueAt(Data, At + 2)];
            ++Counts[3][ValueAt(Data, At + 3)];
        }
        for (; At < End; ++At)
            ++Counts[0][ValueAt(Data, At)];
        for (int Value = 0; Value < 256; ++Value) {
            const uint64_t N =
                uint32_t(Counts[0][Value]) + Counts[1][Value] + Counts[2][Value] + Counts[3][Value];
            Totals[Value] = Start == 0 ? N : Totals[Value] + N;
        }
    }
    double SumOfSquares = 0;
    for (uint64_t N : Totals)
        SumOfSquares += double(N) * double(N);
    // Sum of (n - N/256)^2 / (N/256) over the 256 values, rearranged.
    const double Total = double(Count);
    return 256.0 * SumOfSquares / Total - Total;
}

} // namespace

double ByteChiSquare(std::string_view Bytes) {
    return ChiSquareOf(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(),
                       [](const uint8_t* Data, size_t At) { return Data[At]; });
}

double DifferenceChiSquare(std::string_view Bytes) {
    if (Bytes.size() < 2) return 0;
    return ChiSquareOf(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size() - 1,
                       [](const uint8_t* Data, size_t At) {
                           return static_cast<uint8_t>(Data[At + 1] - Data[At]);
                       });
}

bool LooksLikeText(std::string_view Bytes) {
    const auto* Data = reinterpret_cast<const uint8_t*>(Bytes.data());
    size_t High = 0;
    for (size_t At = 0; At < Bytes.size(); ++At) {
        const uint8_t Byte = Data[At];
        if (Byte >= 0x80)
            ++High;
        else if (!IsTextByte(Byte) && !(Byte == 0x1A && At + 1 == Bytes.size())) // DOS end mark
            return false;
    }
    if (High == 0) return true;
    return double(High) <= TextHighShare * double(Bytes.size()) || IsUtf8Prefix(Data, Bytes.size());
}

} // namespace quorvath
