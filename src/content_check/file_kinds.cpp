#include "content_check/file_kinds.h"

#include <dlfcn.h>
#include <magic.h> // the types and flags: the library is loaded when first asked

#include <algorithm>
#include <array>
#include <type_traits>

namespace quorvath {

namespace {

// libmagic looks at no more than this much of the start: every kind trusted
// below is marked within it, and its time grows with the bytes it searches
// (about 1.5 ms for 64 KiB of random bytes, where no rule matches).
constexpr size_t kMagicPrefix = size_t{64} << 10;

// The kinds trusted as proof of structure, by libmagic's MIME type. On random
// bytes libmagic names a kind for about 1 buffer in 60 (of 64 KiB; 1 in 80 of
// 1 KiB): DOS programs, zlib, MPEG audio, text (on 64 bytes), JPEG XL, ...,
// each from a mark of a byte or two, and none of those may count. The kinds
// here have marks of at least three fixed bytes; measured, none of them was
// named for 130,000 random buffers of 64 bytes to 64 KiB, nor for 125,000
// wrong decodings of the files under /usr. A MIME type ending in "." or "/"
// stands for every type that begins with it. Where libmagic's own mark is
// shorter, or other kinds share the type, Mark is what the start must also
// hold (gzip: libmagic takes the two magic bytes alone, one random buffer in
// 65,536; the method byte, 8 for deflate, makes it one in 16 million).
struct TrustedType {
    std::string_view Mime;
    std::string_view Words;
    std::string_view Mark = {};
};

constexpr std::string_view kGzipMark("\x1f\x8b\x08", 3);
constexpr std::string_view kElfMark("\x7f"
                                    "ELF",
                                    4);

constexpr std::array kTrusted = {
    TrustedType{"application/pdf", "a PDF document"},
    TrustedType{"image/png", "a PNG image"},
    TrustedType{"image/jpeg", "a JPEG image"},
    TrustedType{"image/gif", "a GIF image"},
    TrustedType{"image/webp", "a WebP image"},
    TrustedType{"image/tiff", "a TIFF image"},
    TrustedType{"image/bmp", "a BMP image"},
    TrustedType{"image/heic", "an HEIF image"},
    TrustedType{"image/heif", "an HEIF image"},
    TrustedType{"image/avif", "an AVIF image"},
    TrustedType{"image/x-xcf", "a GIMP image"},
    TrustedType{"image/vnd.adobe.photoshop", "a Photoshop image"},
    TrustedType{"image/x-icns", "an icon set"},
    TrustedType{"application/zip", "a ZIP archive"},
    TrustedType{"application/java-archive", "a Java archive"},
    TrustedType{"application/x-java-jmod", "a Java module"},
    TrustedType{"application/epub+zip", "an EPUB book"},
    TrustedType{"application/vnd.android.package-archive", "an Android package"},
    TrustedType{"application/gzip", "gzip compressed data", kGzipMark},
    TrustedType{"application/x-gzip", "gzip compressed data", kGzipMark},
    TrustedType{"application/x-xz", "xz compressed data"},
    TrustedType{"application/zstd", "zstd compressed data"},
    TrustedType{"application/x-bzip2", "bzip2 compressed data"},
    TrustedType{"application/x-lzip", "lzip compressed data"},
    TrustedType{"application/x-lz4", "LZ4 compressed data"},
    TrustedType{"application/x-7z-compressed", "a 7-Zip archive"},
    TrustedType{"application/vnd.rar", "a RAR archive"},
    TrustedType{"application/x-rar", "a RAR archive"},
    TrustedType{"application/x-tar", "a tar archive"},
    TrustedType{"application/x-archive", "an ar archive"},
    TrustedType{"application/vnd.debian.binary-package", "a Debian package"},
    TrustedType{"application/x-rpm", "an RPM package"},
    TrustedType{"application/x-iso9660-image", "an ISO 9660 image"},
    TrustedType{"application/vnd.ms-cab-compressed", "a cabinet archive"},
    // Which of these a program or library is libmagic cannot always tell from
    // its start; other object formats share these types with marks of two
    // bytes.
    TrustedType{"application/x-executable", "an ELF binary", kElfMark},
    TrustedType{"application/x-pie-executable", "an ELF binary", kElfMark},
    TrustedType{"application/x-sharedlib", "an ELF binary", kElfMark},
    TrustedType{"application/x-object", "an ELF object file", kElfMark},
    TrustedType{"application/x-coredump", "an ELF core dump", kElfMark},
    TrustedType{"application/vnd.microsoft.portable-executable", "a Windows program"},
    TrustedType{"application/x-java-applet", "a Java class file"},
    TrustedType{"application/x-java-image", "a Java runtime image"},
    TrustedType{"application/x-bytecode.python", "Python bytecode"},
    TrustedType{"application/wasm", "a WebAssembly module"},
    TrustedType{"application/x-gettext-translation", "a message catalogue"},
    TrustedType{"application/vnd.sqlite3", "an SQLite database"},
    TrustedType{"application/x-sqlite3", "an SQLite database"},
    TrustedType{"application/x-gdbm", "a GDBM database"},
    TrustedType{"application/x-ole-storage", "an Office document"},
    TrustedType{"application/CDFV2", "an Office document"},
    TrustedType{"application/msword", "a Word document"},
    TrustedType{"application/vnd.ms-excel", "an Excel workbook"},
    TrustedType{"application/vnd.ms-powerpoint", "a PowerPoint presentation"},
    TrustedType{"application/vnd.openxmlformats-officedocument.", "an Office document"},
    TrustedType{"application/vnd.oasis.opendocument.", "an OpenDocument file"},
    TrustedType{"audio/x-wav", "a WAV sound"},
    TrustedType{"audio/wav", "a WAV sound"},
    TrustedType{"audio/flac", "a FLAC sound"},
    TrustedType{"audio/x-flac", "a FLAC sound"},
    TrustedType{"audio/x-aiff", "an AIFF sound"},
    TrustedType{"audio/midi", "a MIDI file"},
    TrustedType{"audio/ogg", "an Ogg file"},
    TrustedType{"video/ogg", "an Ogg file"},
    TrustedType{"application/ogg", "an Ogg file"},
    TrustedType{"video/mp4", "an MP4 video"},
    TrustedType{"audio/mp4", "an MP4 sound"},
    TrustedType{"audio/x-m4a", "an MP4 sound"},
    TrustedType{"video/quicktime", "a QuickTime video"},
    TrustedType{"video/3gpp", "a 3GPP video"},
    TrustedType{"video/webm", "a WebM video"},
    TrustedType{"video/x-matroska", "a Matroska video"},
    TrustedType{"video/x-msvideo", "an AVI video"},
    TrustedType{"font/sfnt", "a font"},
    TrustedType{"font/ttf", "a font"},
    TrustedType{"font/otf", "a font"},
    TrustedType{"font/woff", "a font"},
    TrustedType{"font/woff2", "a font"},
    TrustedType{"application/vnd.ms-opentype", "a font"},
};

const TrustedType* FindTrusted(std::string_view Mime) {
    for (const TrustedType& Type : kTrusted) {
        const bool Family = Type.Mime.back() == '.' || Type.Mime.back() == '/';
        if (Family ? Mime.starts_with(Type.Mime) : Mime == Type.Mime) return &Type;
    }
    return nullptr;
}

// Flags: the MIME type only, and none of the built-in tests that no trusted
// kind needs: text and its encodings (text is judged before libmagic is
// asked, and on short random buffers libmagic takes one in 700 for text),
// the insides of compressed files, ELF details, OS/2 programs, CSV, JSON.
constexpr int kMagicFlags = MAGIC_MIME_TYPE | MAGIC_NO_CHECK_TEXT | MAGIC_NO_CHECK_ENCODING |
                            MAGIC_NO_CHECK_TOKENS | MAGIC_NO_CHECK_COMPRESS | MAGIC_NO_CHECK_ELF |
                            MAGIC_NO_CHECK_APPTYPE | MAGIC_NO_CHECK_CSV | MAGIC_NO_CHECK_JSON;

// libmagic, loaded on the first question of the process: most runs (every
// encryption) ask none, and loading it with the libraries it needs costs
// each start about half a millisecond. Null where it cannot be loaded.
struct MagicLibrary {
    decltype(&magic_open) Open = nullptr;
    decltype(&magic_load) Load = nullptr;
    decltype(&magic_close) Close = nullptr;
    decltype(&magic_buffer) Buffer = nullptr;
};

const MagicLibrary* Library() {
    static const MagicLibrary Loaded = [] {
        MagicLibrary Found;
        void* Handle = ::dlopen("libmagic.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!Handle) return Found;
        const auto Take = [Handle](auto& Function, const char* Name) {
            Function = reinterpret_cast<std::remove_reference_t<decltype(Function)>>(
                ::dlsym(Handle, Name));
        };
        Take(Found.Open, "magic_open");
        Take(Found.Load, "magic_load");
        Take(Found.Close, "magic_close");
        Take(Found.Buffer, "magic_buffer");
        if (!Found.Open || !Found.Load || !Found.Close || !Found.Buffer) return MagicLibrary{};
        return Found;
    }();
    return Loaded.Open ? &Loaded : nullptr;
}

// One handle per thread, loaded on the thread's first question.
class ThreadMagic {
  public:
    ThreadMagic() : Calls(Library()) {
        if (!Calls) return;
        Handle = Calls->Open(kMagicFlags);
        if (Handle && Calls->Load(Handle, nullptr) != 0) {
            Calls->Close(Handle);
            Handle = nullptr;
        }
    }
    ~ThreadMagic() {
        if (Handle) Calls->Close(Handle);
    }
    ThreadMagic(const ThreadMagic&) = delete;
    ThreadMagic& operator=(const ThreadMagic&) = delete;

    const MagicLibrary* Calls;
    magic_t Handle = nullptr;
};

ThreadMagic& Magic() {
    thread_local ThreadMagic Loaded;
    return Loaded;
}

} // namespace

std::string MagicMimeType(std::string_view Bytes) {
    const ThreadMagic& Loaded = Magic();
    if (!Loaded.Handle) return {};
    const char* Mime =
        Loaded.Calls->Buffer(Loaded.Handle, Bytes.data(), std::min(Bytes.size(), kMagicPrefix));
    return Mime ? Mime : "";
}

std::optional<std::string> TrustedKind(std::string_view Bytes) {
    const TrustedType* Type = FindTrusted(MagicMimeType(Bytes));
    if (!Type || !Bytes.starts_with(Type->Mark)) return std::nullopt;
    return std::string(Type->Words);
}

bool MagicDatabaseLoaded() {
    return Magic().Handle != nullptr;
}

} // namespace quorvath
