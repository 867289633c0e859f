// Coding a stream whose length is known only at its end (a pipe): read in
// windows of InPlaceWindowSize bytes, so memory stays flat however long it
// is, each window coded in the pieces a file is coded in. Only the last
// window can be short, so the bytes are those of coding a file of the same
// content.
#pragma once

#include <cstdint>
#include <string>

#include "crypto/files/file_coding.h"
#include "crypto/protection/stream.h"

namespace quorvath {

// A descriptor read or written in order, as a pipe is: its position is the
// count of bytes passed so far. Not owned: the caller closes it.
class TPipeStream final : public TStream {
  public:
    // Name goes into messages ("Cannot read file NAME: reason").
    TPipeStream(int Descriptor, std::string Name) : Fd(Descriptor), Name(std::move(Name)) {}

    // One read: fewer bytes than asked for where the pipe holds fewer.
    int64_t Read(void* Buffer, int64_t Count) override;
    // Writes all of it; a reader that went away (EPIPE) is an error.
    void Write(const void* Buffer, int64_t Count) override;
    int64_t Position() const override { return Passed; }
    // A pipe cannot seek: only the position it is at.
    void SetPosition(int64_t Position) override;
    int64_t Size() const override { return Passed; }

  private:
    int Fd;
    std::string Name;
    int64_t Passed = 0;
};

// Codes Source from its position to its end (its first read of 0 bytes)
// into Dest; returns the count of bytes coded. Of Options, JudgeDecoding judges a decoding's first
// window (the whole stream when it is shorter; told SourceName) before anything is written, and
// Stop abandons the coding before the next window (ECancelled).
int64_t CodeStreamToEnd(TProtection& Coder, TStream& Source, const std::string& SourceName,
                        TStream& Dest, TAction Action, const TFileCoding& Options);

// One end of a stream's coding: a descriptor passed in order (a pipe), or a
// file by its name.
struct TStreamEnd {
    int Descriptor = -1; // not owned
    std::string Path;    // the file, when Descriptor < 0
    std::string Name;    // what messages call a descriptor ("standard input")
};

// Codes Source into Dest, at least one of them a descriptor. A file read is
// locked against coders, refused when its coding in place was interrupted,
// and must not change while it is read; a file written is a new file put in
// place only when complete (replacing an existing one as
// Options.ReplaceExisting says). Options as for CodeStreamToEnd.
void CodeStream(TProtection& Coder, const TStreamEnd& Source, const TStreamEnd& Dest,
                TAction Action, const TFileCoding& Options);

} // namespace quorvath
