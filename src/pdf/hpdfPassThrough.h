// The one place that reaches into libharu's private structures: an image XObject
// whose data is already a zlib stream. libharu has no public call for that.
#pragma once

#include <hpdf.h>

#include <cstddef>
#include <cstdint>

namespace pdf {

// An 8-bit grey (colours 1) or RGB (colours 3) image of `width` x `height` whose
// `data` are a PNG's IDAT contents: one zlib stream of rows, each led by its PNG
// filter byte. It goes into the PDF as it is, read back through FlateDecode with PNG
// predictors. nullptr when libharu cannot take it (its error handler has been told),
// or when the library the program runs with is not the one this was written for.
HPDF_Image passThroughImage(HPDF_Doc doc, std::uint32_t width, std::uint32_t height, int colours, const char* data,
                            std::size_t size);

} // namespace pdf
