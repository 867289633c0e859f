// Memory for secrets: the bytes survive growth and moves, and the pages
// that hold them are kept out of core dumps.
#include "crypto/protection/secure_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace quorvath {
namespace {

TEST(SecureMemory, KeepsItsBytesAcrossGrowthAndTakesStringsOver) {
    TSecret Bytes;
    std::string Expected;
    for (int I = 0; I < 1000; ++I) {
        Bytes.Append(static_cast<char>(I));
        Expected += static_cast<char>(I);
    }
    EXPECT_EQ(Bytes.View(), Expected);

    std::string Source = "pass phrase";
    const TSecret Taken = TSecret::Take(Source);
    EXPECT_EQ(Taken.View(), "pass phrase");
    EXPECT_TRUE(Source.empty());

    TSecret Moved = std::move(Bytes);
    EXPECT_EQ(Moved.View(), Expected);
    EXPECT_TRUE(Bytes.Empty());
    Moved.Clear();
    EXPECT_TRUE(Moved.Empty());
}

// The "VmFlags" line of the mapping that holds Address, from the system's
// own account of this process's memory.
std::string FlagsOfMappingAt(const void* Address) {
    std::ifstream Maps("/proc/self/smaps");
    const auto Where = reinterpret_cast<uintptr_t>(Address);
    std::string Line;
    bool Inside = false;
    while (std::getline(Maps, Line)) {
        unsigned long long From = 0, To = 0;
        char Dash = 0;
        std::istringstream Range(Line);
        if (Range >> std::hex >> From >> Dash >> To && Dash == '-') {
            Inside = From <= Where && Where < To;
            continue;
        }
        if (Inside && Line.rfind("VmFlags:", 0) == 0) return Line;
    }
    return {};
}

TEST(SecureMemory, SecretPagesAreLeftOutOfCoreDumps) {
    TSecret PassPhrase("correct horse battery staple");
    const std::string Flags = FlagsOfMappingAt(PassPhrase.View().data());
    ASSERT_FALSE(Flags.empty()) << "no mapping found in /proc/self/smaps";
    EXPECT_NE(Flags.find(" dd"), std::string::npos) << Flags; // "do not dump"
}

} // namespace
} // namespace quorvath
