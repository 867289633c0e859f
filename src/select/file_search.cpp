#include "select/file_search.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/protection/exceptions.h"
#include "select/name_pattern.h"
#include "widgets/path_text.h"

namespace quorvath {

namespace {

struct SearchSettings {
    QString Pattern;
    QStringList Folders;
    bool Subfolders;
    qint64 SizeMin, SizeMax;
    QString Needle; // case folded
};

// The characters of the bytes 0x80 to 0x9F in Windows-1252; the five it
// leaves undefined stand for themselves, as in the library's text reading.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString FromWindows1252(const QByteArray& Bytes) {
    QString Text(Bytes.size(), Qt::Uninitialized);
    QChar* Out = Text.data();
    for (const char C : Bytes) {
        const auto B = static_cast<unsigned char>(C);
        *Out++ = QChar(B >= 0x80 && B < 0xA0 ? Windows1252High[B - 0x80] : char16_t(B));
    }
    return Text;
}

// Looks for the needle in a file's text read both ways, as UTF-8 and as
// Windows-1252 (the old program's files), each case folded. The file goes
// by in pieces; each reading keeps the needle's length less one character
// of what it saw, so a match across two pieces is found and no file is ever
// held whole in memory.
class ContentsScan {
  public:
    explicit ContentsScan(const QString& Needle) : Needle(Needle) {}

    bool Feed(const QByteArray& Piece) {
        return Found(AsUtf8, Utf8(Piece)) || Found(As1252, FromWindows1252(Piece));
    }

  private:
    bool Found(QString& Seen, const QString& Text) {
        Seen += Text.toCaseFolded();
        if (Seen.contains(Needle)) return true;
        Seen = Seen.right(Needle.size() - 1);
        return false;
    }

    const QString& Needle;
    QStringDecoder Utf8{QStringDecoder::Utf8}; // keeps a character split between pieces
    QString AsUtf8, As1252;
};

bool FileContains(const QString& Path, const QString& Needle, const std::atomic<bool>& Stop) {
    // Opened by its bytes: Qt's own conversion of the name would lose some.
    const int Fd = ::open(PathBytes(Path).constData(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return false;
    QFile File;
    if (!File.open(Fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(Fd);
        return false;
    }
    constexpr qint64 PieceSize = qint64{64} << 10;
    ContentsScan Scan(Needle);
    while (!Stop.load()) {
        const QByteArray Piece = File.read(PieceSize);
        if (Piece.isEmpty()) return false;
        if (Scan.Feed(Piece)) return true;
    }
    return false;
}

class Searcher {
  public:
    Searcher(const SearchSettings& Settings, const std::atomic<bool>& Stop,
             std::function<void(const QString&, const FoundFileInfo&)> Report)
        : Settings(Settings), Stop(Stop), Report(std::move(Report)) {}

    void Run() {
        for (const QString& Folder : Settings.Folders) {
            if (Stop.load()) return;
            SearchFolder(Folder);
        }
    }

  private:
    bool SizeFits(qint64 Size) const {
        if (Settings.SizeMin != 0 && Size < Settings.SizeMin) return false;
        if (Settings.SizeMax != 0 && Size > Settings.SizeMax) return false;
        return true;
    }

    void SearchFolder(const QString& Folder) {
        // Listed by bytes, so that a name in another encoding than UTF-8 is
        // found as well. Names beginning with '.' are left out, files and
        // folders alike; sockets, pipes and devices are no files to code.
        std::optional<std::vector<TFolderEntry>> Entries = ListFolder(Folder);
        if (!Entries) return;
        std::erase_if(*Entries,
                      [](const TFolderEntry& Entry) { return Entry.Name.startsWith('.'); });
        std::sort(Entries->begin(), Entries->end(),
                  [](const TFolderEntry& A, const TFolderEntry& B) {
                      return A.Name.compare(B.Name, Qt::CaseInsensitive) < 0;
                  });
        const QString Prefix = Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + '/';
        for (const TFolderEntry& Entry : *Entries) {
            if (Stop.load()) return;
            if (!S_ISREG(Entry.Status.st_mode)) continue;
            const qint64 Size = Entry.Status.st_size;
            if (!NameMatches(Settings.Pattern, Entry.Name) || !SizeFits(Size)) continue;
            if (!Settings.Needle.isEmpty() &&
                !FileContains(Prefix + Entry.Name, Settings.Needle, Stop))
                continue;
            Report(Folder, FoundFileInfo{Entry.Name, Size, Permissions(Entry.Status.st_mode),
                                         TFileId{Entry.Status.st_dev, Entry.Status.st_ino}});
        }
        if (!Settings.Subfolders) return;
        for (const TFolderEntry& Entry : *Entries) {
            if (Stop.load()) return;
            // A link back up would never end.
            if (S_ISDIR(Entry.Status.st_mode) && !Entry.IsLink) SearchFolder(Prefix + Entry.Name);
        }
    }

    static QFile::Permissions Permissions(mode_t Mode) {
        QFile::Permissions Result;
        const std::pair<mode_t, QFile::Permission> Bits[] = {
            {S_IRUSR, QFile::ReadOwner}, {S_IWUSR, QFile::WriteOwner}, {S_IXUSR, QFile::ExeOwner},
            {S_IRGRP, QFile::ReadGroup}, {S_IWGRP, QFile::WriteGroup}, {S_IXGRP, QFile::ExeGroup},
            {S_IROTH, QFile::ReadOther}, {S_IWOTH, QFile::WriteOther}, {S_IXOTH, QFile::ExeOther}};
        for (const auto& [Bit, Permission] : Bits)
            if (Mode & Bit) Result |= Permission;
        return Result;
    }

    const SearchSettings& Settings;
    const std::atomic<bool>& Stop;
    std::function<void(const QString&, const FoundFileInfo&)> Report;
};

} // namespace

FileSearch::FileSearch(QObject* Parent) : QObject(Parent) {}

FileSearch::~FileSearch() {
    EndThread(); // what is still queued goes with this object
}

void FileSearch::SetFilename(const QString& Value) {
    if (Value.contains(QLatin1Char('/')))
        throw FileSearchRefusal("The file name pattern \"" + Value.toStdString() +
                                "\" holds a folder; give the folder under \"Look in...\".");
    Pattern = Value;
}

void FileSearch::SetLocation(const QString& Value) {
    if (Value.contains(QLatin1Char('*')) || Value.contains(QLatin1Char('?')))
        throw FileSearchRefusal("The folder \"" + Value.toStdString() +
                                "\" holds a wildcard; folders are given by their names.");
    // A folder that is not there would only give an empty list, without a word.
    for (const QString& Folder : Value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString Trimmed = Folder.trimmed();
        if (Trimmed.isEmpty()) continue;
        struct stat Info {};
        int Reason = 0;
        if (!StatusOf(Trimmed, Info))
            Reason = errno;
        else if (!S_ISDIR(Info.st_mode))
            Reason = ENOTDIR;
        if (Reason != 0)
            throw FileSearchRefusal("Cannot open folder " + Trimmed.toStdString() + ": " +
                                    SystemReason(Reason));
    }
    Folders = Value;
}

void FileSearch::Start() {
    Stop();
    SearchSettings Settings{Pattern, {}, Subfolders, SizeMin, SizeMax, {}};
    for (const QString& Folder : Folders.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString Trimmed = Folder.trimmed();
        if (!Trimmed.isEmpty()) Settings.Folders << QDir::cleanPath(Trimmed);
    }
    Settings.Needle = Containing.toCaseFolded();

    StopFlag = std::make_shared<std::atomic<bool>>(false);
    const quint64 ThisSearch = ++Generation;
    // The thread holds its own copies; it reaches this object only through
    // queued calls, which Qt drops if the object is gone (and the destructor
    // waits for the thread anyway).
    Worker = QThread::create([this, Settings, Stop = StopFlag, ThisSearch] {
        Searcher(Settings, *Stop, [this](const QString& Folder, const FoundFileInfo& Info) {
            QMetaObject::invokeMethod(
                this, [this, Folder, Info] { emit Found(Folder, Info); }, Qt::QueuedConnection);
        }).Run();
        QMetaObject::invokeMethod(
            this,
            [this, ThisSearch] {
                if (ThisSearch != Generation) return;
                Running = false;
                emit Complete();
            },
            Qt::QueuedConnection);
    });
    // A child of the component, so that whoever holds the component can
    // find its thread (tests wait for it to end).
    Worker->setParent(this);
    Running = true;
    Worker->start(QThread::HighPriority);
}

void FileSearch::EndThread() {
    if (!Worker) return;
    StopFlag->store(true);
    Worker->wait();
    delete Worker;
    Worker = nullptr;
}

void FileSearch::Stop() {
    EndThread();
    // What the thread found before it ended, and its end, are queued: take
    // them now.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

} // namespace quorvath
