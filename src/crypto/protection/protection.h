// TProtection: the common base of every object that codes data (ciphers,
// hashes, the MAC). It fixes the coding run (BeginCoding, CodeChunk,
// EndCoding with an action code), the chaining of a second object, and the
// drivers that feed streams, files, texts and buffers into a run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/protection/stream.h"

namespace quorvath {

using TAction = uint8_t;
inline constexpr TAction actEncode = 0;
inline constexpr TAction actDecode = 1;
inline constexpr TAction actOneWay = 2;
inline constexpr TAction actCalculate = 3;
inline constexpr TAction actShred = 4;

using TActionSet = uint8_t; // bit n stands for action n
inline constexpr TActionSet AllActions = 31;

// Bytes per piece of ProcessStream: every piece but the last is this long.
inline constexpr int64_t ProcessPieceSize = 4096;
// Bytes per window of in-place coding: each is journaled, then written and
// synced as a whole. A whole number of pieces, so that a cipher sees the
// same pieces as in one run.
inline constexpr int64_t InPlaceWindowSize = 1024 * ProcessPieceSize;

class TProtection;
struct TFileCoding;

// A progress routine of an object. Object is a liveness token of the object
// the routine belongs to: when it is given and has expired, the routine
// counts as absent and is not called.
struct TProgressEvent {
    std::function<void(TProtection& Sender, int64_t Current, int64_t Maximal)> Routine;
    std::weak_ptr<const void> Object;
    bool HasObject = false;

    explicit operator bool() const { return static_cast<bool>(Routine); }
};

// The slot to which ProcessStream reports: one per thread, so that files
// coded side by side on several threads each report to their own handler.
extern thread_local TProgressEvent ProgressHook;

class TProtection {
  public:
    // Protection may be null. An object given as Protection is owned by the
    // chain from then on (see SetProtection).
    explicit TProtection(TProtection* Protection = nullptr);
    virtual ~TProtection();
    TProtection(const TProtection&) = delete;
    TProtection& operator=(const TProtection&) = delete;

    // The coding run.
    virtual void BeginCoding(TAction Action);
    virtual void EndCoding(TAction Action);
    virtual void CodeChunk(uint8_t* Buffer, int64_t Size, TAction Action);

    // The drivers. Size < 0: the whole Source from position 0.
    virtual void ProcessStream(TStream* Source, TStream* Dest, int64_t Size, TAction Action);
    virtual void ProcessFile(const std::string& SourceName, const std::string& DestName,
                             TAction Action);
    // ProcessFile with options (crypto/files/file_coding.h), coded by the
    // file layer: whatever happens, the source is never lost. Both are
    // defined there (crypto/files/process_file.cpp).
    void ProcessFile(const std::string& SourceName, const std::string& DestName, TAction Action,
                     const TFileCoding& Options);
    virtual std::string ProcessText(std::string_view Text, TAction Action, int32_t Format);
    virtual int64_t ProcessBuffer(void* Buffer, int64_t Size, TAction Action);

    // The chained object. Assigning one takes a use of it (it must have been
    // made with new); the previous one loses a use and is destroyed when it
    // has none left. Throws EProtection when the chain would close a ring.
    TProtection* Protection() const { return ChainedObject; }
    void SetProtection(TProtection* Value);

    int32_t UseCount() const { return Uses; }
    TActionSet Actions = AllActions;

    // Use counting of chained objects; both return the new count (0 for null).
    static int32_t AddUse(TProtection* Object);
    static int32_t ReleaseUse(TProtection* Object);

    // Reports to ProgressHook; the drivers of every layer report through it.
    void ReportProgress(int64_t Current, int64_t Maximal);
    // Whether Actions lets this object code in the direction of Action.
    bool HasAction(TAction Action) const { return Action < 8 && (Actions >> Action) & 1; }

  private:
    int32_t Uses = 0;
    TProtection* ChainedObject = nullptr;
};

} // namespace quorvath
