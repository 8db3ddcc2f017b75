// The program folder, the data files beside it and the user's own files.
//
// Set once at start-up (from the running executable's folder, or by a test);
// read by every layer afterwards.
//
// Where files are written: when the program folder (and its files/) can be
// written, as in a build or a copied folder, the program writes beside
// itself. When it cannot, as in an installed package, the files the program
// writes (the printer list, the port map, the converted picture) live in the
// user's folder, $XDG_CONFIG_HOME/pellum-printer-utility/ (by default
// ~/.config/pellum-printer-utility/), made on first use; a file of files/ is
// then looked up there first and in the shipped folder after.
#pragma once

#include "core/Result.h"
#include "platform/CheckedFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pellum::files {

// File names inside FilesFolder.
inline const QString kLanguageFile = QStringLiteral("PellumLanguage.ini");
inline const QString kModelListFile = QStringLiteral("PrinterTypeList_Label.ini");
inline const QString kMapFile = QStringLiteral("PrinterMap.ini");
inline const QString kModelFile = QStringLiteral("CompanyPrinterList_Label.txt");
inline const QString kPrinterListFile = QStringLiteral("PrinterList.txt");
inline const QString kPortMapFile = QStringLiteral("PortMap.ini");
inline const QString kConvertedBitmapFile = QStringLiteral("CBT.bmp");
inline const QString kModelListSection = QStringLiteral("ParameterSet");
// Library model name used when "PrinterMap.ini" names none for a model.
inline const QString kDefaultSdkModel = QStringLiteral("Spruce");
// The name of the user's folder below $XDG_CONFIG_HOME.
inline const QString kUserFolderName = QStringLiteral("pellum-printer-utility");

inline QString ProgramFolder;       // folder of the program, trailing '/'
inline QString FilesFolder;         // ProgramFolder + "files/" (the shipped files)
inline QString ConvertedBitmapPath; // "CBT.bmp" in the program folder or the user's folder
inline QStringList ModelList;       // lines of CompanyPrinterList_Label.txt

// Sets ProgramFolder and the paths derived from it.
void SetProgramFolder(const QString& folder);

// The window icon: ProgramFolder + "icons/icon.ico".
QString IconPath();

// The user's folder, $XDG_CONFIG_HOME/pellum-printer-utility/ (an unset or
// relative XDG_CONFIG_HOME means $HOME/.config), trailing '/'. Not made here.
QString UserFolder();

// True when the program writes into `folder` itself: the folder (or, while it
// is missing, the folder it would be made in) can be written by this user,
// and it is no installed program folder (below /usr/).
bool WritesBeside(const QString& folder);

// Where the program writes a file of files/: FilesFolder + name when it
// writes beside itself, else UserFolder() + name.
QString WritePath(const QString& name);

// Where a file of files/ is read from: WritePath(name) when that file exists,
// else FilesFolder + name (the shipped one).
QString ReadPath(const QString& name);

// Size caps of the files a user names, by kind. Pictures and user fonts have
// theirs beside their readers (PictureFormats.h, FontDownload.h).
constexpr qint64 kMaxPrinterListBytes = 1 << 20;
constexpr qint64 kMaxBlockFileBytes = 64 << 10; // 256 bytes raw, or as hex text
constexpr qint64 kMaxProfileBytes = 1 << 20;
constexpr qint64 kMaxFontFileBytes = 64 << 20;
constexpr qint64 kMaxDownloadFileBytes = 64 << 20; // labels, forms, other stored files
constexpr qint64 kMaxFirmwarePackageBytes = 64 << 20;
constexpr qint64 kMaxCommandFileBytes = 16 << 20;

// Replaces `path` with `bytes` through the one checked write (every byte
// checked, flushed, renamed over the old file, folder flushed; only regular
// files). The user's folder is made first when `path` lies in it. On failure
// the old file is as it was; the failure names the file and the system's text.
Result<> WriteFile(const QString& path, const QByteArray& bytes);

// The bytes of a file the user named: a regular file of at most `maxBytes`
// bytes. A FIFO, a device or a folder is refused at once, a larger file too.
// With FileRead::Head, the first `maxBytes` bytes of a regular file of any
// size.
Result<QByteArray> ReadUserFile(const QString& path, qint64 maxBytes,
                                FileRead read = FileRead::Whole);

} // namespace pellum::files
