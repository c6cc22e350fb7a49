// Built instead of hpdfPassThrough.cpp against a libharu whose private layout the
// pass-through was not written for: every PNG is then decoded by libharu itself.
#include "pdf/hpdfPassThrough.h"

namespace pdf {

HPDF_Image passThroughImage(HPDF_Doc, std::uint32_t, std::uint32_t, int, const char*, std::size_t)
{
    return nullptr;
}

} // namespace pdf
