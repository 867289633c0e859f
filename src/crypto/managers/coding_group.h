// Many files coded one after the other through one cipher manager, paying
// for durability per group of small files rather than per file: a small
// file coded in place joins a group whose coded bytes go into one journal
// record and reach the disk with one sync; a small new file joins a group
// whose files are synced together and then linked into place. A large file
// is coded at once, as EncryptFile and DecryptFile code it, the group
// before it first put on the disk.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "crypto/files/file_group.h"
#include "crypto/managers/cipher_manager.h"

namespace quorvath {

class TCodingGroup {
  public:
    // Null when the file is on the disk; its failure otherwise.
    using TDone = std::function<void(std::exception_ptr Failure)>;

    explicit TCodingGroup(TCipherManager& Manager);
    // Flushes what is still waiting.
    ~TCodingGroup();
    TCodingGroup(const TCodingGroup&) = delete;
    TCodingGroup& operator=(const TCodingGroup&) = delete;

    // Codes Source in place (Dest blank or the same file) or into Dest, as
    // EncryptFile (actEncode) or DecryptFile (actDecode) do, under the key
    // the manager holds now. Done is told once the file is on the disk or
    // has failed: for a large file before Add returns, for a small one with
    // its group, always in the order of the calls and on the calling thread
    // (from Add or Flush). DestMissing: the caller found nothing at Dest a
    // moment ago (see TFileCoding).
    void Add(const std::string& Source, const std::string& Dest, TAction Action,
             bool ReplaceExisting, TDone Done, bool DestMissing = false);
    // Changes the key of File in place from the manager's to NewKey's, as
    // RekeyFile does; Done as for Add.
    void AddRekey(const std::string& File, TCipherManager& NewKey, TDone Done);
    // Puts every waiting file on the disk and tells its Done.
    void Flush();
    // The files waiting to be put on the disk.
    size_t Size() const { return Group.Size(); }
    // See TFileGroup::BeforeTelling; none: {}.
    void SetBeforeTelling(std::function<void()> Wait) { Group.BeforeTelling = std::move(Wait); }

  private:
    void Code(const std::function<void()>& Coding, TDone Done);

    TCipherManager& Manager;
    TFileGroup Group;
};

} // namespace quorvath
