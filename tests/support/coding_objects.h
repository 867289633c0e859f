// Coding objects for tests of the framework: simple, predictable codings and
// a recorder of the calls a run makes.
#pragma once

#include "crypto/protection/exceptions.h"
#include <string>
#include <vector>

#include "crypto/protection/protection.h"
#include "crypto/protection/stream.h"

namespace quorvath::test {

// Bytes run through Coder's stream driver as a whole, in the pieces a file
// is coded in.
inline std::string CodedWhole(TProtection& Coder, const std::string& Bytes, TAction Action) {
    TMemoryStream Stream(Bytes);
    Coder.ProcessStream(&Stream, &Stream, Stream.Size(), Action);
    return Stream.Bytes();
}

// XOR with a constant byte; sets *Destroyed when it goes.
class XorWith : public TProtection {
  public:
    explicit XorWith(uint8_t Key, bool* Destroyed = nullptr, TProtection* Protection = nullptr)
        : TProtection(Protection), Key(Key), Destroyed(Destroyed) {}
    ~XorWith() override {
        if (Destroyed) *Destroyed = true;
    }
    void CodeChunk(uint8_t* Buffer, int64_t Size, TAction Action) override {
        if (Action == actDecode) Code(Buffer, Size);
        TProtection::CodeChunk(Buffer, Size, Action);
        if (Action != actDecode) Code(Buffer, Size);
    }

  private:
    void Code(uint8_t* Buffer, int64_t Size) {
        for (int64_t I = 0; I < Size; ++I)
            Buffer[I] ^= Key;
    }
    uint8_t Key;
    bool* Destroyed;
};

// Adds 1 to every byte on encoding and takes it away on decoding.
class AddOne : public TProtection {
  public:
    explicit AddOne(TProtection* Protection = nullptr) : TProtection(Protection) {}
    void CodeChunk(uint8_t* Buffer, int64_t Size, TAction Action) override {
        if (Action == actDecode)
            for (int64_t I = 0; I < Size; ++I)
                --Buffer[I];
        TProtection::CodeChunk(Buffer, Size, Action);
        if (Action != actDecode)
            for (int64_t I = 0; I < Size; ++I)
                ++Buffer[I];
    }
};

// Records the run ("B" begin, "C" chunk, "E" end), the piece sizes and the
// action of each piece, XORs the data with Mask, and fails where told to.
class Recorder : public TProtection {
  public:
    static constexpr uint8_t Mask = 0x21;
    std::string Calls;
    std::vector<int64_t> Pieces;
    std::vector<TAction> Actions; // of each piece
    bool FailOnBegin = false;
    int FailOnPiece = 0; // 1-based; 0: never

    void BeginCoding(TAction Action) override {
        if (FailOnBegin) throw Exception("refused to begin");
        Log("B");
        TProtection::BeginCoding(Action);
    }
    void EndCoding(TAction Action) override {
        Log("E");
        TProtection::EndCoding(Action);
    }
    void CodeChunk(uint8_t* Buffer, int64_t Size, TAction Action) override {
        Log("C");
        Pieces.push_back(Size);
        Actions.push_back(Action);
        if (FailOnPiece == static_cast<int>(Pieces.size())) throw Exception("failed on a piece");
        if (Action != actCalculate)
            for (int64_t I = 0; I < Size; ++I)
                Buffer[I] ^= Mask;
    }

  private:
    void Log(const char* Call) {
        if (!Calls.empty()) Calls += ' ';
        Calls += Call;
    }
};

} // namespace quorvath::test
