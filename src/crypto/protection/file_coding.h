// The options of ProcessFile beyond its three arguments: whether a
// destination may be replaced, the journal of in-place coding, the group a
// small file joins, and what a caller hears beside success or failure.
#pragma once

#include <functional>
#include <future>
#include <string>
#include <string_view>

#include "crypto/protection/journal_record.h"

namespace quorvath {

class TFileGroup;

// What a coder tells the file driver so that its in-place coding keeps a
// journal: its identity, and how to check a key against a journal's salt.
struct TJournalSettings {
    std::string Cipher;
    std::string Mode;
    std::string KeyHash;
    TKeySalt NewSalt{}; // the salt of a journal begun now
    // The check is slow: it may still be in the making when handed over, so
    // that a group of small files waits for it only when it writes its record.
    std::function<std::shared_future<TKeyCheck>(const TKeySalt& Salt)> KeyCheck;
};

struct TFileCoding {
    // Without it, a destination that exists when the new file is put in
    // place is left alone and EFileExists thrown.
    bool ReplaceExisting = true;
    // Without it, in-place coding keeps no journal, and refuses a file that
    // has one (its interrupted coding must be finished or undone first).
    const TJournalSettings* Journal = nullptr;
    // With it, a small file is coded in memory and waits in the group to be
    // put on the disk with the others (see file_group.h); a large one is
    // coded at once, the group flushed first.
    TFileGroup* Group = nullptr;
    // Told what the caller should know of a coding that succeeded all the
    // same (a journal that could not be removed): a sentence naming the file.
    std::function<void(const std::string& Notice)> Notice;
    // With it, a decryption is judged before anything of it is written: told
    // the file's name, the start of its input (the first window of
    // InPlaceWindowSize bytes, or the whole file when it is smaller) and the
    // same bytes decoded. It throws (EContentRefused) to refuse the file.
    std::function<void(const std::string& File, std::string_view Coded, std::string_view Decoded)>
        JudgeDecoding;
};

} // namespace quorvath
