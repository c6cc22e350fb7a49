/*
 * Encodes a QImage to PNG bytes in memory through libpng. encodePng brings the pixels to
 * Format_RGB32 and hands them to encodeRgb32, which writes header, rows and end in the order
 * libpng demands, while appendPngBytes collects the output in the caller's QByteArray. An error
 * reported by libpng ends as an empty array.
 */
#include "png/pngEncoder.h"

#include <QSysInfo>

#include <png.h>

#include <csetjmp>

#include <zlib.h>

namespace png {

namespace {

void appendPngBytes(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// With a null flush callback libpng would use its own, which treats the io pointer as a FILE*;
// here it is a QByteArray.
void flushNothing(png_structp) {}

bool encodeRgb32(const QImage& image, QByteArray& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports errors by jumping back here; nothing below owns a resource of its own.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendPngBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const auto dotsPerMetre = static_cast<png_uint_32>(image.dotsPerMeterX());
    png_set_pHYs(png, info, dotsPerMetre, dotsPerMetre, PNG_RESOLUTION_METER);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    // Format_RGB32 rows are 0xffRRGGBB words: B, G, R, 0xff in memory on little-endian machines.
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        // On writing, the filler call drops the fourth byte of each pixel: 0xff102030 lies in
        // memory as 30 20 10 ff and goes out as 10 20 30.
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

QByteArray encodePng(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray out;
    const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    // Bytes written before an error may already be in `out`, so it is not returned.
    if (!encodeRgb32(rgb, out))
        return {};
    return out;
}

} // namespace png
