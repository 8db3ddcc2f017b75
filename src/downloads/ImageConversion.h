// Pictures for download: a BMP, JPEG, PNG or GIF file is enlarged by a scale
// factor and reduced to a black-and-white 1-bit BMP (the scratch bitmap
// ConvertedBitmapPath), which is then turned into the printer's raster record.
// The formats, the reduction and the record are in PictureFormats.h; this
// module adds the files, the width limit and the messages.
#pragma once

#include "core/Result.h"
#include "downloads/PictureFormats.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace ImageConversion {

// Width limits in dots: 1248 for a 300 dpi printer, 864 otherwise.
constexpr int kMaxWidth300Dpi = 1248;
constexpr int kMaxWidthOther = 864;
int MaxImageWidth(int dpi);

// The scale factors offered, as the drop-down list shows them.
const QStringList& ScaleFactorItems();

// What became of a picture file converted for download.
struct Conversion {
    enum class Result { Converted, FileMissing, UnknownExtension, TooWide, LimitUnknown };
    Result result = Result::FileMissing;
    // The converted size in dots (for TooWide, as the header announced it).
    int width = 0;
    int height = 0;
    // The dots (Converted only).
    MonoBitmap bitmap;
    // Why the width limit is not known (LimitUnknown only).
    pellum::Failure limitFailure;
};

// The width limit of a download, asked of the printer; a failure when its
// resolution could not be learnt (the download is then refused).
using WidthLimit = std::function<pellum::Result<int>()>;

// The conversion steps of a download, without messages: the file must exist,
// its extension must be one of the four, then the picture is decoded and
// reduced to dots at `factor`. `widthLimit`, when given, is asked once after
// the extension passed (a download asks the printer then); a picture whose
// header already shows it wider than the limit after scaling is refused
// without being decoded. Throws ImageError for a damaged file.
Conversion ConvertPicture(const QString& sourcePath, float factor,
                          const WidthLimit& widthLimit = {});

// A picture download's conversion in one pass, failing with the messages of
// the file window: _Err_FileNotExist, _E_IC for an unknown extension or a
// picture that cannot be decoded or written (the reason as detail), _E_ITW
// for a picture too wide, or the width limit's own failure. The 1-bit BMP is
// written to `scratchPath` (when not empty) and the record and the dots are
// handed back; nothing is read back from the file.
pellum::Result<void> ConvertForDownload(const QString& sourcePath, const QString& scratchPath,
                                        float factor, const WidthLimit& widthLimit,
                                        QByteArray* record, MonoBitmap* bitmap = nullptr);

// Converts the picture at `sourcePath` (extension ".bmp", ".jpg", ".png" or
// ".gif", exactly) to a 1-bit BMP at `destPath`, written atomically, with the
// failures of ConvertForDownload.
pellum::Result<void> ConvertImageFile(const QString& sourcePath, const QString& destPath,
                                      float factor);

// Succeeds when the BMP at `bmpPath` exists and is at most `limit` dots wide;
// otherwise fails with _Err_FileNotExist, _E_ITW, or _E_IC for a file that is
// not a readable BMP.
pellum::Result<void> CheckImageWidth(const QString& bmpPath, int limit);

// The RasterRecord of the 1-bit BMP at `bmpPath`. Throws ImageError.
QByteArray BuildRasterRecord(const QString& bmpPath);

} // namespace ImageConversion
