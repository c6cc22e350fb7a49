#include "pdf/hpdfPassThrough.h"

#include <hpdf_version.h>

// The fields written below (the document's memory manager and cross-reference
// table, a stream dictionary's class, filter, write hook and stream) are libharu's
// private layout, checked against 2.3.0 only: the build compiles this file for that
// version alone (hpdfNoPassThrough.cpp elsewhere).

#include <hpdf_doc.h>
#include <hpdf_objects.h>

#include <string_view>

namespace pdf {
namespace {

// libharu names a stream's filters only for data it compresses itself; this data is
// compressed already.
HPDF_STATUS HPDF_STDCALL writeFlateFilter(HPDF_Dict, HPDF_Stream stream)
{
    return HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
}

} // namespace

HPDF_Image passThroughImage(HPDF_Doc doc, std::uint32_t width, std::uint32_t height, int colours, const char* data,
                            std::size_t size)
{
    // The headers matched at build time; the shared library must match as well.
    if (std::string_view(HPDF_GetVersion()) != HPDF_VERSION_TEXT)
        return nullptr;
    if (width > 0x7fffffffU || height > 0x7fffffffU || size > 0xffffffffU || (colours != 1 && colours != 3))
        return nullptr;
    HPDF_Dict image = HPDF_DictStream_New(doc->mmgr, doc->xref);
    if (image == nullptr)
        return nullptr;
    image->header.obj_class |= HPDF_OSUBCLASS_XOBJECT;
    image->filter = HPDF_STREAM_FILTER_NONE;
    image->write_fn = writeFlateFilter;
    HPDF_STATUS status = HPDF_Dict_AddName(image, "Type", "XObject");
    status += HPDF_Dict_AddName(image, "Subtype", "Image");
    status += HPDF_Dict_AddNumber(image, "Width", static_cast<HPDF_INT32>(width));
    status += HPDF_Dict_AddNumber(image, "Height", static_cast<HPDF_INT32>(height));
    status += HPDF_Dict_AddName(image, "ColorSpace", colours == 3 ? "DeviceRGB" : "DeviceGray");
    status += HPDF_Dict_AddNumber(image, "BitsPerComponent", 8);
    HPDF_Dict predictor = HPDF_Dict_New(doc->mmgr);
    if (predictor == nullptr)
        return nullptr;
    // Predictor 15: every row starts with its own PNG filter type.
    status += HPDF_Dict_Add(image, "DecodeParms", predictor);
    status += HPDF_Dict_AddNumber(predictor, "Predictor", 15);
    status += HPDF_Dict_AddNumber(predictor, "Colors", colours);
    status += HPDF_Dict_AddNumber(predictor, "BitsPerComponent", 8);
    status += HPDF_Dict_AddNumber(predictor, "Columns", static_cast<HPDF_INT32>(width));
    status += HPDF_Stream_Write(image->stream, reinterpret_cast<const HPDF_BYTE*>(data), static_cast<HPDF_UINT>(size));
    return status == HPDF_OK ? image : nullptr;
}

} // namespace pdf
