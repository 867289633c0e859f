// The byte field with polynomial 0x1F5 and the S-box built on it, shared by
// the Square and SHARK ciphers: S(x) = L(x^-1) + 0xB1, L given by the images
// of the eight bit values. Everything is computed at compile time.
#pragma once

#include <cstdint>

namespace quorvath::field_sbox {

constexpr unsigned Poly = 0x1F5;

// The true field product for every pair of bytes, zero and one included.
constexpr uint8_t Multiply(uint8_t A, uint8_t B) {
    unsigned Product = 0, Shifted = A;
    for (; B; B >>= 1) {
        if (B & 1) Product ^= Shifted;
        Shifted <<= 1;
        if (Shifted & 0x100) Shifted ^= Poly;
    }
    return static_cast<uint8_t>(Product);
}

constexpr uint8_t Inverse(uint8_t X) { // X^254; 0 stays 0
    uint8_t Result = 1, Power = X;
    for (int Bit = 1; Bit < 8; ++Bit) {
        Power = Multiply(Power, Power);
        Result = Multiply(Result, Power);
    }
    return X ? Result : 0;
}

constexpr uint8_t LinearImage[8] = {0x7F, 0xDA, 0xBC, 0x78, 0xF0, 0x60, 0xC0, 0x80};

struct SBoxes {
    uint8_t Forward[256];
    uint8_t Backward[256];
};

constexpr SBoxes MakeSBoxes() {
    SBoxes Boxes{};
    for (unsigned X = 0; X < 256; ++X) {
        const uint8_t Inv = Inverse(static_cast<uint8_t>(X));
        uint8_t Y = 0xB1;
        for (int Bit = 0; Bit < 8; ++Bit)
            if (Inv >> Bit & 1) Y ^= LinearImage[Bit];
        Boxes.Forward[X] = Y;
        Boxes.Backward[Y] = static_cast<uint8_t>(X);
    }
    return Boxes;
}

inline constexpr SBoxes Box = MakeSBoxes();

} // namespace quorvath::field_sbox
