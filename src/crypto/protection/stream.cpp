/*
 * Keeps a stream in a string that grows on writing and is wiped on destruction.
 */
#include "crypto/protection/stream.h"

#include <algorithm>
#include <cstring>

#include "crypto/protection/utilities.h"

namespace quorvath {

TMemoryStream::~TMemoryStream() {
    WipeBytes(Data.data(), Data.size());
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
    // The position may lie beyond the end; that reads as 0 bytes.
    const int64_t Available = std::max<int64_t>(0, Size() - Pos);
    const int64_t N = std::min(Count, Available);
    if (N <= 0) return 0;
    std::memcpy(Buffer, Data.data() + Pos, static_cast<size_t>(N));
    Pos += N;
    return N;
}

void TMemoryStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0) return;
    // Growing fills any gap with zeros: 2 bytes written at position 6 of a 4-byte stream make 8,
    // with bytes 4 and 5 zero.
    if (Pos + Count > Size()) Data.resize(static_cast<size_t>(Pos + Count));
    std::memcpy(Data.data() + Pos, Buffer, static_cast<size_t>(Count));
    Pos += Count;
}

} // namespace quorvath
