// Reading and writing whole files with every step checked.
//
// Every file the program writes goes through WriteFileChecked: a temporary
// file beside the target is written unbuffered with every byte checked,
// flushed to disk, renamed over the target, and the folder is flushed too, so
// that a full disk or a file-size limit leaves the old file as it was. Files
// a user names are read through ReadRegularFile with a size cap that fits
// their kind, so that a FIFO, a device or an endless file is refused at once
// instead of being read forever. Only regular files are read or written.
#pragma once

#include <QByteArray>
#include <QString>

namespace pellum {

// What went wrong with a file; `kind` None means nothing did.
struct FileError {
    enum class Kind {
        None,
        System,         // the system refused: `systemText` says why
        NotRegularFile, // a folder, device, FIFO or socket
        TooLarge,       // more bytes than the cap allows
    };
    Kind kind = Kind::None;
    QString systemText; // the system's text for the failed call (System only)

    explicit operator bool() const { return kind != Kind::None; }
};

// Replaces `path` with `bytes`. A symbolic link is followed and its target
// replaced. The new file keeps the permission bits of the file it replaces
// (new files get the usual ones). Anything at `path` that is not a regular
// file is left alone and refused. On any failure the old file is as it was
// and no temporary file is left behind.
FileError WriteFileChecked(const QString& path, const QByteArray& bytes);

// How much of a file ReadRegularFile takes.
enum class FileRead {
    Whole, // the whole file; a file larger than the cap is refused
    Head,  // its first bytes, up to the cap; a larger file is no fault
};

// Reads `path` into `bytes` when it is a regular file: the whole of it, of at
// most `maxBytes` bytes, or (Head) its first `maxBytes` bytes. Opening never
// waits (a FIFO without a writer is refused, not waited for), and a file that
// grows past the cap while it is read is refused as well. `bytes` is emptied
// on failure.
FileError ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes,
                          FileRead read = FileRead::Whole);

// True when the current user may create files in `folder`: it exists, its
// file system is mounted for writing and its permission bits grant this
// user write access. Root gets no exemption from the permission bits, so a
// folder made read-only counts as read-only for everyone.
bool IsWritableFolder(const QString& folder);

} // namespace pellum
