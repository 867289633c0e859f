#include "crypto/files/coding_journal.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/files/file_io.h"
#include "crypto/files/new_file.h"
#include "crypto/files/path_parts.h"
#include "crypto/protection/bit_ops.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

// Size bytes of the journal at Offset, as far as it holds them.
std::string ReadAt(int Fd, int64_t Offset, size_t Size, const std::string& Name) {
    std::string Bytes(Size, '\0');
    size_t Done = 0;
    while (Done < Size) {
        const ssize_t N = ::pread(Fd, Bytes.data() + Done, Size - Done, Offset + int64_t(Done));
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) RaiseFileError(messages::CannotReadFile, Name, errno);
        if (N == 0) break;
        Done += static_cast<size_t>(N);
    }
    Bytes.resize(Done);
    return Bytes;
}

// The bytes of a slot: its record as long as its header says, or the start
// of the slot where that says nothing sound.
std::string ReadSlot(int Fd, int Slot, const std::string& Name) {
    const int64_t Offset = Slot * journal_record::SlotSize;
    std::string Start = ReadAt(Fd, Offset, journal_record::HeadSize, Name);
    if (Start.size() < 8) return Start;
    const size_t Length =
        bit_ops::LoadLittle<uint32_t>(reinterpret_cast<const uint8_t*>(Start.data()) + 4);
    if (bit_ops::LoadLittle<uint32_t>(reinterpret_cast<const uint8_t*>(Start.data())) !=
            journal_record::Magic ||
        Length <= Start.size() || Length > static_cast<size_t>(journal_record::SlotSize))
        return Start;
    return ReadAt(Fd, Offset, Length, Name);
}

} // namespace

TCodingJournal::TCodingJournal(int Fd, std::string Path, std::string TempPath)
    : Fd(Fd), ItsPath(std::move(Path)), TempPath(std::move(TempPath)) {}

TCodingJournal::~TCodingJournal() {
    if (Fd >= 0) ::close(Fd);
    // Named never: nobody may take a journal for a record.
    if (!TempPath.empty()) ::unlink(TempPath.c_str());
}

std::unique_ptr<TCodingJournal> TCodingJournal::Open(const std::string& Path,
                                                     const std::string& File, uid_t Owner) {
    const auto Refuse = [&](const char* Why) {
        throw EJournalRefused(FormatMessage(messages::JournalNotTrusted, ShownName(File).c_str(),
                                            ShownName(Path).c_str(), Why));
    };
    const int Fd = ::open(Path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) {
        if (errno == ELOOP) Refuse("it is a symbolic link");
        RaiseFileError(messages::CannotOpenFile, Path, errno);
    }
    auto Journal = std::unique_ptr<TCodingJournal>(new TCodingJournal(Fd, Path, {}));
    struct stat Info {};
    if (::fstat(Fd, &Info) != 0) RaiseFileError(messages::CannotReadFile, Path, errno);
    const char* Why = nullptr;
    if (!S_ISREG(Info.st_mode))
        Why = "it is not a regular file";
    else if (Info.st_uid != ::geteuid() && Info.st_uid != Owner)
        Why = "it belongs to another user";
    else if ((Info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        Why = "others may write it";
    if (Why) Refuse(Why);
    return Journal;
}

std::unique_ptr<TCodingJournal> TCodingJournal::Create(const std::string& Folder) {
    int Fd = -1;
    std::string TempPath;
    if (CanLinkUnnamedFiles()) Fd = file_io::OpenUnnamed(Folder, 0600);
    if (Fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == 0)) {
        // No unnamed files here: a temporary name, renamed when named.
        Fd = OpenTemporaryFile(Folder, 0600, TempPath);
    }
    if (Fd < 0) RaiseFileError(messages::CannotCreateFile, Folder, errno);
    return std::unique_ptr<TCodingJournal>(new TCodingJournal(Fd, {}, std::move(TempPath)));
}

TCodingJournal::TContents TCodingJournal::Read() {
    using journal_record::TSlot;
    TSlot Slots[2] = {journal_record::Decode(ReadSlot(Fd, 0, ItsPath)),
                      journal_record::Decode(ReadSlot(Fd, 1, ItsPath))};
    TContents Contents;
    const TSlot* Newest = nullptr;
    for (const TSlot& Slot : Slots)
        if (Slot.Kind == TSlot::TKind::Record &&
            (!Newest || Slot.Record.Sequence > Newest->Record.Sequence))
            Newest = &Slot;
    for (const TSlot& Slot : Slots) {
        if (Slot.Kind != TSlot::TKind::Damaged) continue;
        // A damaged slot whose number shows it older than the newest whole
        // record is the one that record was about to replace.
        if (Newest && Slot.Sequence && *Slot.Sequence < Newest->Record.Sequence) continue;
        Contents.Doubt = Slot.Damage;
    }
    if (Newest) {
        Sequence = Newest->Record.Sequence;
        Contents.Newest = Newest->Record;
    } else {
        for (const TSlot& Slot : Slots)
            if (Slot.Sequence) Sequence = std::max(Sequence, *Slot.Sequence);
        if (Contents.Doubt.empty()) Contents.Doubt = "it holds no record: it was cut short";
    }
    return Contents;
}

void TCodingJournal::Save(const std::vector<const TJournalState*>& States, bool Sync) {
    const std::string& Name = ItsPath.empty() ? TempPath : ItsPath;
    const std::string Shown = Name.empty() ? std::string("journal") : Name;
    const journal_record::TEncoded Record = journal_record::Encode(Sequence + 1, States);
    ++Sequence;
    const int64_t Slot = static_cast<int64_t>(Sequence % 2) * journal_record::SlotSize;
    // The record's head goes last (see journal_record.h); where names lead
    // here before the record (HoldForNames), the rest is on the disk first,
    // so that not even a power cut leaves a name leading to a torn record.
    std::vector<iovec> Head, Rest;
    size_t At = 0;
    for (const auto& Piece : Record.Pieces) {
        auto* Bytes = const_cast<char*>(Record.Bytes(Piece));
        const size_t InHead =
            At < journal_record::HeadSize ? std::min(Piece.Size, journal_record::HeadSize - At) : 0;
        if (InHead > 0) Head.push_back({Bytes, InHead});
        if (InHead < Piece.Size) Rest.push_back({Bytes + InHead, Piece.Size - InHead});
        At += Piece.Size;
    }
    const auto SyncData = [&] {
        if (file_io::DataSync(Fd) != 0) RaiseFileError(messages::CannotWriteFile, Shown, errno);
    };
    if (!Rest.empty()) {
        file_io::WriteAllAt(Fd, Rest, Slot + static_cast<int64_t>(journal_record::HeadSize), Shown);
        if (Sync && NamesAhead) SyncData();
    }
    file_io::WriteAllAt(Fd, Head, Slot, Shown);
    if (Sync) SyncData();
}

void TCodingJournal::Name(const std::string& Path, int Folder) {
    const std::string Base = NameFrom(Folder, Path);
    if (!TempPath.empty()) {
        // Made under a temporary name: the first name is a rename of it.
        if (::renameat2(AT_FDCWD, TempPath.c_str(), Folder, Base.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) throw EFileExists(ShownName(Path) + " exists");
            RaiseFileError(messages::CannotCreateFile, Path, errno);
        }
        TempPath.clear();
        ItsPath = Path;
        return;
    }
    // An unnamed journal gets its first name through its descriptor, the
    // others from a name it has: once named, it cannot be linked that way.
    // A name in the same folder is linked from the folder too.
    const bool Beside = Folder != AT_FDCWD && FolderOf(ItsPath) == FolderOf(Path);
    const int Result =
        ItsPath.empty()
            ? LinkUnnamed(Fd, Folder, Base)
            : ::linkat(Beside ? Folder : AT_FDCWD,
                       Beside ? BaseOf(ItsPath).c_str() : ItsPath.c_str(), Folder, Base.c_str(), 0);
    if (Result != 0) {
        if (errno == EEXIST) throw EFileExists(ShownName(Path) + " exists");
        RaiseFileError(messages::CannotCreateFile, Path, errno);
    }
    if (ItsPath.empty()) ItsPath = Path;
}

bool TCodingJournal::HoldForNames() {
    struct flock Region {};
    Region.l_type = F_WRLCK;
    Region.l_whence = SEEK_SET;
    NamesAhead = ::fcntl(Fd, F_OFD_SETLK, &Region) == 0;
    return NamesAhead;
}

bool TCodingJournal::Held() const {
    struct flock Region {};
    Region.l_type = F_WRLCK;
    Region.l_whence = SEEK_SET;
    // Where the question cannot be asked, it is held: nothing is taken away.
    return ::fcntl(Fd, F_OFD_GETLK, &Region) != 0 || Region.l_type != F_UNLCK;
}

void TCodingJournal::Unname(const std::string& Path) {
    if (::unlink(Path.c_str()) != 0 && errno != ENOENT)
        RaiseFileError(messages::CannotWriteFile, Path, errno);
}

} // namespace quorvath
