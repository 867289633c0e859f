// MD5: the test suite of its publication.
#include "hash_family_test_util.h"
#include "md4_frame_test_util.h"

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

TEST(MD5, DescriptorDescribesTheClass) {
    const THashClass& Class = THash_MD5::Class();
    EXPECT_STREQ(Class.ClassName, "THash_MD5");
    EXPECT_EQ(Class.DigestSize, 16);
    EXPECT_EQ(ToHex(Class.KnownAnswer, 16), "3ed8348cd2a445d6755d4bc9fedcc2c6");
}

} // namespace
} // namespace quorvath::test
