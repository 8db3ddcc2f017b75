// The files around the picture conversion: reading the picture, the scratch
// bitmap, the width limit and the messages of a download.
#include "downloads/ImageConversion.h"

#include "core/Localization.h"
#include "core/ProgramFiles.h"

#include <QFileInfo>

namespace ImageConversion {

namespace {

[[noreturn]] void Fail(const QString& text) {
    throw ImageError(text);
}

QByteArray ReadFile(const QString& path, qsizetype most = -1) {
    const pellum::Result<QByteArray> bytes =
        most < 0 ? pellum::files::ReadUserFile(path, kMaxPictureFileBytes)
                 : pellum::files::ReadUserFile(path, most, pellum::FileRead::Head);
    if (!bytes)
        Fail(bytes.Error().Text());
    return *bytes;
}

QByteArray ReadWholeFile(const QString& path) {
    return ReadFile(path);
}

void WriteScratchBitmap(const QString& destPath, const MonoBitmap& mono) {
    if (const pellum::Result<> written = pellum::files::WriteFile(destPath, EncodeMonoBmp(mono));
        !written)
        Fail(written.Error().Text());
}

} // namespace

int MaxImageWidth(int dpi) {
    return dpi == 300 ? kMaxWidth300Dpi : kMaxWidthOther;
}

const QStringList& ScaleFactorItems() {
    static const QStringList items = {QStringLiteral("1.0"), QStringLiteral("1.5"),
                                      QStringLiteral("2.0"), QStringLiteral("2.5"),
                                      QStringLiteral("3.0")};
    return items;
}

Conversion ConvertPicture(const QString& sourcePath, float factor, const WidthLimit& widthLimit) {
    Conversion c;
    if (!QFileInfo(sourcePath).isFile()) {
        c.result = Conversion::Result::FileMissing;
        return c;
    }
    const std::optional<PictureFormat> format = FormatOfFileName(sourcePath);
    if (!format) {
        c.result = Conversion::Result::UnknownExtension;
        return c;
    }
    int limit = 0;
    if (widthLimit) {
        const pellum::Result<int> asked = widthLimit();
        if (!asked) {
            c.result = Conversion::Result::LimitUnknown;
            c.limitFailure = asked.Error();
            return c;
        }
        limit = *asked;
    }
    if (limit > 0) {
        // A picture that will be too wide is refused from its header, before
        // the whole file is read and decoded.
        if (const auto size = SizeFromHeader(*format, ReadFile(sourcePath, kHeaderBytesWanted))) {
            const int width = ScaledSide(size->width, factor);
            if (width > limit) {
                c.result = Conversion::Result::TooWide;
                c.width = width;
                c.height = ScaledSide(size->height, factor);
                return c;
            }
        }
    }
    c.bitmap = DecodeToMono(*format, ReadWholeFile(sourcePath), factor);
    c.width = c.bitmap.width;
    c.height = c.bitmap.height;
    c.result =
        limit > 0 && c.width > limit ? Conversion::Result::TooWide : Conversion::Result::Converted;
    return c;
}

pellum::Result<void> ConvertForDownload(const QString& sourcePath, const QString& scratchPath,
                                        float factor, const WidthLimit& widthLimit,
                                        QByteArray* record, MonoBitmap* bitmap) {
    Conversion c;
    try {
        c = ConvertPicture(sourcePath, factor, widthLimit);
        if (c.result == Conversion::Result::Converted && !scratchPath.isEmpty())
            WriteScratchBitmap(scratchPath, c.bitmap);
    } catch (const std::bad_alloc&) {
        return pellum::Fail(QStringLiteral("_E_IC"),
                            QStringLiteral("Not enough memory to convert the picture"));
    } catch (const ImageError& e) {
        return pellum::Fail(QStringLiteral("_E_IC"), e.text());
    }
    switch (c.result) {
    case Conversion::Result::FileMissing:
        return pellum::Fail(QStringLiteral("_Err_FileNotExist"));
    case Conversion::Result::UnknownExtension:
        return pellum::Fail(QStringLiteral("_E_IC"));
    case Conversion::Result::TooWide:
        return pellum::Fail(QStringLiteral("_E_ITW"));
    case Conversion::Result::LimitUnknown:
        return c.limitFailure;
    case Conversion::Result::Converted:
        break;
    }
    if (record)
        *record = RasterRecordOf(c.bitmap);
    if (bitmap)
        *bitmap = std::move(c.bitmap);
    return {};
}

pellum::Result<void> ConvertImageFile(const QString& sourcePath, const QString& destPath,
                                      float factor) {
    return ConvertForDownload(sourcePath, destPath, factor, {}, nullptr);
}

pellum::Result<void> CheckImageWidth(const QString& bmpPath, int limit) {
    if (!QFileInfo(bmpPath).isFile())
        return pellum::Fail(QStringLiteral("_Err_FileNotExist"));
    try {
        if (DecodeBmp(ReadWholeFile(bmpPath)).width <= limit)
            return {};
    } catch (const ImageError& e) {
        return pellum::Fail(QStringLiteral("_E_IC"), e.text());
    }
    return pellum::Fail(QStringLiteral("_E_ITW"));
}

QByteArray BuildRasterRecord(const QString& bmpPath) {
    return RasterRecordOf(ReadMonoBmp(ReadWholeFile(bmpPath)));
}

} // namespace ImageConversion
