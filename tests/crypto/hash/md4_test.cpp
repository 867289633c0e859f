// MD4: the test suite of its publication.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md4.h>

#include "crypto/hash/md4.h"
#include "hash_test_util.h"

namespace quorvath::test {
namespace {

// RFC 1320 (R. Rivest, The MD4 Message-Digest Algorithm), appendix A.5,
// "Test suite".
constexpr HashVector MD4Vectors[] = {
    {"", 1, "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"a", 1, "bde52cb31de33e46245e05fbdbd6fb24"},
    {"abc", 1, "a448017aaf21d8525fc10ae87aa6729d"},
    {"message digest", 1, "d9130a8164549fe818874806e1c7014b"},
    {"abcdefghijklmnopqrstuvwxyz", 1, "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "043f8582f241db351ce627e153e7f0e4"},
    {"1234567890", 8, "e33b4ddc9c38f2199c3e7b164fcc0536"},
};

TEST(MD4, PublishedVectors) {
    CheckPublishedVectors<THash_MD4, CryptoPP::Weak::MD4>(MD4Vectors);
}

} // namespace
} // namespace quorvath::test
