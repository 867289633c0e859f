// A digest of OpenSSL as a test oracle, fetched from a library context of its
// own (default and legacy providers), so the tests leave OpenSSL's global
// state alone.
#pragma once

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <string>

namespace quorvath::test {

class OpenSslOracle {
  public:
    // Name as OpenSSL knows it ("MD5", "SHA1", "RIPEMD160", "MD4").
    explicit OpenSslOracle(const char* Name) {
        static OSSL_LIB_CTX* Library = [] {
            OSSL_LIB_CTX* Context = OSSL_LIB_CTX_new();
            OSSL_PROVIDER_load(Context, "default");
            OSSL_PROVIDER_load(Context, "legacy"); // MD4 and RIPEMD-160 in some builds
            return Context;
        }();
        Md = EVP_MD_fetch(Library, Name, nullptr);
        Context = EVP_MD_CTX_new();
        if (Md && Context) EVP_DigestInit_ex(Context, Md, nullptr);
    }
    ~OpenSslOracle() {
        EVP_MD_CTX_free(Context);
        EVP_MD_free(Md);
    }
    OpenSslOracle(const OpenSslOracle&) = delete;
    OpenSslOracle& operator=(const OpenSslOracle&) = delete;

    bool Available() const { return Md && Context; }
    void Update(const void* Data, size_t Size) { EVP_DigestUpdate(Context, Data, Size); }
    // The digest; the oracle then starts over.
    std::string Final() {
        unsigned char Digest[EVP_MAX_MD_SIZE];
        unsigned Size = 0;
        EVP_DigestFinal_ex(Context, Digest, &Size);
        EVP_DigestInit_ex(Context, Md, nullptr);
        return std::string(reinterpret_cast<const char*>(Digest), Size);
    }

  private:
    EVP_MD* Md = nullptr;
    EVP_MD_CTX* Context = nullptr;
};

} // namespace quorvath::test
