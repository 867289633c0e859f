// MD5: the test suite of its publication.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include "crypto/hash/md5.h"
#include "hash_test_util.h"

namespace quorvath::test {
namespace {

// RFC 1321 (R. Rivest, The MD5 Message-Digest Algorithm), appendix A.5,
// "Test suite".
constexpr HashVector MD5Vectors[] = {
    {"", 1, "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", 1, "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", 1, "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", 1, "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890", 8, "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(MD5, PublishedVectors) {
    CheckPublishedVectors<THash_MD5, CryptoPP::Weak::MD5>(MD5Vectors);
}

} // namespace
} // namespace quorvath::test
