// The self-test: every registered cipher and hash class against its
// KnownAnswer bytes.
#pragma once

#include <string>
#include <vector>

namespace quorvath {

struct TSelfTestResult {
    std::string Kind;      // "cipher" or "hash"
    std::string ClassName; // "TCipher_Blowfish"
    bool Passed;
};

// Ciphers: the cmCTS coding of SelfTestInput after Init with the class name
// as the key and no vector. Hashes: the digest of SelfTestInput. One result
// per registered class, ciphers first, in registry order.
std::vector<TSelfTestResult> RunSelfTest();

} // namespace quorvath
