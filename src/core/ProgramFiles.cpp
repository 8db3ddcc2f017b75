#include "core/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace pellum::files {
namespace {

QString WithSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// "64 MiB", "1 KiB", "300 B": a cap as the user reads it.
QString SizeText(qint64 bytes) {
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 B").arg(bytes);
}

Failure FileFailure(const char* systemKey, const QString& path, const FileError& error,
                    qint64 maxBytes = 0) {
    switch (error.kind) {
    case FileError::Kind::NotRegularFile:
        return Fail(QStringLiteral("_Err_NotRegularFile"), path);
    case FileError::Kind::TooLarge:
        return Fail(QStringLiteral("_Err_FileTooLarge"),
                    QStringLiteral("%1 (> %2)").arg(path, SizeText(maxBytes)));
    case FileError::Kind::System:
    case FileError::Kind::None:
        break;
    }
    return Fail(QLatin1String(systemKey), path + QStringLiteral(": ") + error.systemText);
}

// Makes the user's folder and the folders above it that are missing; new
// ones are private to the user (mode 0700), as the XDG base-directory rules ask.
bool MakeUserFolder(QString* systemText) {
    const QString folder = UserFolder();
    if (QFileInfo(folder).isDir())
        return true;
    QString partial;
    for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        partial += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(partial).constData(), 0700) != 0 && errno != EEXIST) {
            *systemText =
                partial + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    return true;
}

} // namespace

void SetProgramFolder(const QString& folder) {
    ProgramFolder = WithSlash(folder);
    FilesFolder = ProgramFolder + QStringLiteral("files/");
    ConvertedBitmapPath =
        (WritesBeside(ProgramFolder) ? ProgramFolder : UserFolder()) + kConvertedBitmapFile;
}

QString IconPath() {
    return ProgramFolder + QStringLiteral("icons/icon.ico");
}

QString UserFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return WithSlash(QDir::cleanPath(base + QLatin1Char('/') + kUserFolderName));
}

bool WritesBeside(const QString& folder) {
    QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (absolute.startsWith(QLatin1String("/usr/")))
        return false;
    // A folder that is missing belongs to the folder it would be made in: a
    // build without its files/ reports the missing folder rather than
    // writing elsewhere.
    while (!QFileInfo::exists(absolute) && absolute != QLatin1String("/"))
        absolute = QFileInfo(absolute).absolutePath();
    return IsWritableFolder(absolute);
}

QString WritePath(const QString& name) {
    return (WritesBeside(FilesFolder) ? FilesFolder : UserFolder()) + name;
}

QString ReadPath(const QString& name) {
    const QString own = WritePath(name);
    if (QFileInfo::exists(own))
        return own;
    return FilesFolder + name;
}

Result<> WriteFile(const QString& path, const QByteArray& bytes) {
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) + QLatin1Char('/') == UserFolder()) {
        QString text;
        if (!MakeUserFolder(&text))
            return Fail(QStringLiteral("_Err_WriteFile"), text);
    }
    const FileError error = WriteFileChecked(path, bytes);
    if (error)
        return FileFailure("_Err_WriteFile", path, error);
    return {};
}

Result<QByteArray> ReadUserFile(const QString& path, qint64 maxBytes, FileRead read) {
    QByteArray bytes;
    const FileError error = ReadRegularFile(path, maxBytes, &bytes, read);
    if (error)
        return FileFailure("_Err_ReadFile", path, error, maxBytes);
    return bytes;
}

} // namespace pellum::files
