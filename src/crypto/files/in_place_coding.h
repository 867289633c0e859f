// Coding a file in place, window by window under a journal (see
// coding_journal.h and journal_place.h): the part of ProcessFile that
// overwrites its source.
//
// Before a window is written, its coded form goes into the journal's newest
// record with all that is needed to go on, forced to the disk; then the
// window is written and forced to the disk. A later run that finds the
// journal first proves that the file holds what the record says (the CRC of
// the coded bytes before the window, each byte of the window old or new,
// the first piece after it untouched), and only then writes: it finishes the
// work coding the same way, or undoes it coding the other way. An undo is a
// layer of its own over the coded part of the layer below, so that an undo
// cut short is finished or undone in its turn.
#pragma once

#include <memory>

#include "crypto/files/file_coding.h"

namespace quorvath {

class TFileStream;

// Codes File in place with Coder. File was opened with its coders' lock
// (TFileStream::Locking::Coder), and is coded as it was then. A small file
// with a group in Options is coded in memory and joins the group instead
// (see file_group.h).
void CodeInPlace(TProtection& Coder, std::unique_ptr<TFileStream>& File, TAction Action,
                 const TFileCoding& Options);

} // namespace quorvath
