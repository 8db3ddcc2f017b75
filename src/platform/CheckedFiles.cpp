#include "platform/CheckedFiles.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pellum {
namespace {

FileError SystemError(int errorNumber) {
    return {FileError::Kind::System, QString::fromLocal8Bit(std::strerror(errorNumber))};
}

FileError Refused(FileError::Kind kind) {
    return {kind, QString()};
}

// The folder part of an encoded path ("." for a bare name).
QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

// Creates a new file beside `target` that no other process uses, with the
// usual permission bits (0666 less the umask). -1 with errno set on failure.
int CreateTemporaryBeside(const QByteArray& target, QByteArray* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name =
            target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes every byte, or gives the errno of the write that fell short.
int WriteAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(std::min<qint64>(left, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        p += n;
        left -= n;
    }
    return 0;
}

// Makes the rename of a file in `folder` durable. File systems that cannot
// flush a folder say EINVAL; that is no failure of the write.
int SyncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int result = 0;
    if (::fsync(fd) != 0 && errno != EINVAL)
        result = errno;
    ::close(fd);
    return result;
}

} // namespace

FileError WriteFileChecked(const QString& path, const QByteArray& bytes) {
    QByteArray target = QFile::encodeName(path);
    if (target.isEmpty())
        return SystemError(ENOENT);
    struct stat st {};
    bool replacing = false;
    if (::lstat(target.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // The link stays; the file it points to is replaced.
            char* real = ::realpath(target.constData(), nullptr);
            if (!real)
                return SystemError(errno);
            target = QByteArray(real);
            std::free(real);
            if (::stat(target.constData(), &st) != 0)
                return SystemError(errno);
        }
        if (!S_ISREG(st.st_mode))
            return Refused(FileError::Kind::NotRegularFile);
        replacing = true;
    } else if (errno != ENOENT) {
        return SystemError(errno);
    }

    QByteArray temporary;
    const int fd = CreateTemporaryBeside(target, &temporary);
    if (fd < 0)
        return SystemError(errno);
    auto failWith = [&temporary](int errorNumber) {
        ::unlink(temporary.constData());
        return SystemError(errorNumber);
    };
    if (replacing)
        ::fchmod(fd, st.st_mode & 07777); // best effort: the bits of the file replaced
    if (const int err = WriteAll(fd, bytes); err != 0) {
        ::close(fd);
        return failWith(err);
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return failWith(err);
    }
    // close() may report a delayed write error (network file systems).
    if (::close(fd) != 0 && errno != EINTR)
        return failWith(errno);
    if (::rename(temporary.constData(), target.constData()) != 0)
        return failWith(errno);
    if (const int err = SyncFolder(FolderOf(target)); err != 0)
        return SystemError(err);
    return {};
}

FileError ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, FileRead read) {
    bytes->clear();
    // O_NONBLOCK: opening a FIFO that has no writer returns at once.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return SystemError(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return SystemError(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Refused(FileError::Kind::NotRegularFile);
    }
    if (read == FileRead::Whole && st.st_size > maxBytes) {
        ::close(fd);
        return Refused(FileError::Kind::TooLarge);
    }
    // For a whole file one byte more than allowed is asked for, so that a
    // file that grew past the cap since fstat() is noticed.
    const qint64 wanted = read == FileRead::Whole ? maxBytes + 1 : maxBytes;
    QByteArray data(static_cast<qsizetype>(std::min<qint64>(st.st_size + 1, wanted)),
                    Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (total == data.size()) {
            if (total >= wanted)
                break;
            data.resize(static_cast<qsizetype>(
                std::min<qint64>(wanted, std::max<qint64>(total * 2, 4096))));
        }
        const ssize_t n = ::read(fd, data.data() + total, static_cast<size_t>(data.size() - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return SystemError(err);
        }
        if (n == 0)
            break;
        total += n;
    }
    ::close(fd);
    if (total > maxBytes)
        return Refused(FileError::Kind::TooLarge);
    data.resize(static_cast<qsizetype>(total));
    *bytes = std::move(data);
    return {};
}

bool IsWritableFolder(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    struct statvfs fs {};
    if (::statvfs(name.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return false;
    if (::access(name.constData(), W_OK | X_OK) != 0)
        return false;
    // access() lets root write anywhere; the folder's own bits decide for it.
    if (::geteuid() == 0)
        return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return true;
}

} // namespace pellum
