/*
 * Keeps secret bytes in one heap block and overwrites the whole block before releasing it. Growth,
 * Clear and move assignment all follow that rule, while a move hands the block over without
 * copying it.
 */
#include "cli/secret.h"

#include <cstring>

#include "crypto/protection/utilities.h"

namespace quorvath::cli {

Secret::Secret(Secret&& Other) noexcept
    : Data(std::move(Other.Data)), Length(Other.Length), Capacity(Other.Capacity) {
    // Data is null after the move, so the sizes must be 0 too, or View would span a null pointer.
    Other.Length = Other.Capacity = 0;
}

Secret& Secret::operator=(Secret&& Other) noexcept {
    if (this != &Other) {
        Clear();
        Data = std::move(Other.Data);
        Length = Other.Length;
        Capacity = Other.Capacity;
        Other.Length = Other.Capacity = 0;
    }
    return *this;
}

Secret Secret::Take(std::string& Bytes) {
    Secret Result(Bytes);
    // Comes after the copy into Result, as it destroys the source.
    WipeBytes(Bytes.data(), Bytes.size());
    Bytes.clear();
    return Result;
}

void Secret::Append(std::string_view Bytes) {
    if (Length + Bytes.size() > Capacity) {
        // Capacity starts at 64 and doubles until the bytes fit: 60 held plus 10 new need 70,
        // giving 128.
        size_t NewCapacity = Capacity ? Capacity : 64;
        while (NewCapacity < Length + Bytes.size())
            NewCapacity *= 2;
        auto Bigger = std::make_unique<char[]>(NewCapacity);
        if (Length) std::memcpy(Bigger.get(), Data.get(), Length);
        // Must precede the assignment below, which frees the old block without overwriting it.
        if (Data) WipeBytes(Data.get(), Capacity);
        Data = std::move(Bigger);
        Capacity = NewCapacity;
    }
    if (!Bytes.empty()) std::memcpy(Data.get() + Length, Bytes.data(), Bytes.size());
    Length += Bytes.size();
}

void Secret::Clear() {
    if (Data) WipeBytes(Data.get(), Capacity);
    Data.reset();
    Length = Capacity = 0;
}

bool Secret::operator==(const Secret& Other) const {
    return View() == Other.View();
}

} // namespace quorvath::cli
