// Fuzzes what quorvath-cli passfile show does with the bytes of a password
// file: Base 64 text to bytes, decrypted, judged as text, read as UTF-8 or
// Windows-1252, its line breaks made LF. The input is taken once as such a
// file and once as the text inside one (encrypted first), since decryption
// hides from the fuzzer what the text functions are given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "content_check/byte_statistics.h"
#include "content_check/content_check.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/string_format.h"
#include "crypto/protection/text_encoding.h"

namespace {

using namespace quorvath;

[[noreturn]] void Fail(const char* What) {
    std::fprintf(stderr, "password file: %s\n", What);
    std::abort();
}

TCipherManager& Manager() {
    static TCipherManager* Keyed = [] {
        auto* Made = new TCipherManager;
        Made->InitKey("fuzz");
        return Made;
    }();
    return *Keyed;
}

// The text that show prints, or nothing where it refuses the bytes.
void Show(std::string_view Plain) {
    if (Plain.size() >= ShortestJudged && !LooksLikeText(Plain)) return;
    const std::string Text = TextFromBytes(Plain);
    if (!IsValidUtf8(Text)) Fail("TextFromBytes gives text that is not UTF-8");
    WithLfBreaks(Text);

    // What create writes for that text must read back as it was written.
    const std::string Lines = WithCrLfBreaks(Text);
    if (TextFromBytes(TextBytesForFile(Lines)) != Lines)
        Fail("a text written to a password file reads back as other text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Input(reinterpret_cast<const char*>(Data), Size);

    // The input as a password file: what is not Base 64 text is refused
    // before it is decrypted.
    bool Accepted = true;
    try {
        TextToBytes(Input.data(), static_cast<int64_t>(Input.size()), fmtMIME64);
    } catch (const EStringFormat&) {
        Accepted = false;
    }
    if (Accepted) Show(Manager().DecryptText(Input));

    // The input as the text inside a password file.
    const std::string Stored = Manager().EncryptText(Input);
    const std::string Plain = Manager().DecryptText(Stored);
    if (Plain != Input) Fail("a decrypted password file differs from the text encrypted");
    Show(Plain);
    return 0;
}
