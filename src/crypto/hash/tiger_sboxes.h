// The Tiger S-boxes, kept apart from the code that reads them.
#pragma once

#include <cstdint>

namespace quorvath {

// 64-byte aligned: no look-up straddles two cache lines.
alignas(64) extern const uint64_t TigerSBoxes[4][256];

} // namespace quorvath
