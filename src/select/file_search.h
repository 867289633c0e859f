// FileSearch: a search for files by name pattern, folders, subfolders, size
// limits and contained text. It runs in a thread of its own and hands every
// found file, and its end, to the thread that owns the component by queued
// calls, so its signals arrive on the user-interface thread.
#pragma once

#include <QFile>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

#include "widgets/file_identity.h"

class QThread;

namespace quorvath {

// A setting the component refuses; the message says why.
class FileSearchRefusal : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct FoundFileInfo {
    QString Name; // without folder
    qint64 Size = 0;
    QFile::Permissions Attributes;
    std::optional<TFileId> Id; // looked up on the search's thread
};

class FileSearch : public QObject {
    Q_OBJECT
  public:
    explicit FileSearch(QObject* Parent = nullptr);
    ~FileSearch() override; // stops a running search

    // Settings, read when a search starts.
    // One name pattern (see name_pattern.h); a folder part is refused.
    void SetFilename(const QString& Pattern);
    QString Filename() const { return Pattern; }
    // One or more folders separated by ';'; wildcards are refused, and so
    // is a folder that cannot be opened ("Cannot open folder X: reason").
    void SetLocation(const QString& Folders);
    QString Location() const { return Folders; }
    void SetSubfolders(bool Value) { Subfolders = Value; }
    bool IncludesSubfolders() const { return Subfolders; }
    // Inclusive limits on the size in bytes; 0 means no limit.
    void SetSizeMin(qint64 Bytes) { SizeMin = Bytes; }
    void SetSizeMax(qint64 Bytes) { SizeMax = Bytes; }
    qint64 MinimumSize() const { return SizeMin; }
    qint64 MaximumSize() const { return SizeMax; }
    // Text the contents must hold, letter case ignored for every letter;
    // found in files of UTF-8 and of Windows-1252 text alike. Empty: no test.
    void SetContaining(const QString& Text) { Containing = Text; }
    QString ContainedText() const { return Containing; }

    // Starts a search with the current settings (a running one is stopped
    // first); returns at once.
    void Start();
    // Asks a running search to stop and returns once its thread has ended
    // and the files it found, then Complete, have been delivered.
    void Stop();
    // From Start until Complete has been delivered: the one answer to
    // whether a search is on, so a caller never sees it ended before its
    // last files arrived.
    bool IsRunning() const { return Running; }

  signals:
    // Folder has no trailing '/' unless it is the root.
    void Found(const QString& Folder, const quorvath::FoundFileInfo& Info);
    // Once per search, after it completed or was stopped.
    void Complete();

  private:
    QString Pattern = QStringLiteral("*.*");
    QString Folders;
    bool Subfolders = false;
    qint64 SizeMin = 0;
    qint64 SizeMax = 0;
    QString Containing;

    void EndThread();

    QThread* Worker = nullptr;
    bool Running = false;
    std::shared_ptr<std::atomic<bool>> StopFlag;
    quint64 Generation = 0; // a late Complete of an earlier search is dropped
};

} // namespace quorvath
