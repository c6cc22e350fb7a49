/*
 * Collects the texts of one trace record and settles one encoding for all of them. For reading,
 * Automatic is resolved by a guess over all the texts together. For writing, Automatic first looks
 * whether the record already holds UTF-8, and otherwise uses the same code page as reading.
 */
#include "text/traceText.h"

#include <algorithm>

namespace text {

// The views point into `record`, which must outlive them unchanged.
std::vector<std::string_view> storedTexts(const sor::OtdrRawData& record)
{
    const sor::GenParam& g = record.GeneralParams;
    const sor::SupParam& s = record.SupplierParams;
    std::vector<std::string_view> texts{g.CableID, g.FiberID,        g.LocationA,    g.LocationB,     g.BuildCondition,
                                        g.Comment, g.CableCode,      g.Operator,     s.OTDRSupplier,  s.OTDRName,
                                        s.OTDRsn,  s.OTDRModuleName, s.OTDRModuleSN, s.OTDRswVersion, s.OTDROtherInfo};
    for (const auto& [number, event] : record.Events)
        texts.push_back(event.Comment);
    return texts;
}

Encoding traceCodePage(const sor::OtdrRawData& record, Encoding choice)
{
    if (choice != Encoding::Automatic)
        return choice;
    const auto texts = storedTexts(record);
    return guessCodePage(texts);
}

sor::TextEncoder traceTextEncoder(const sor::OtdrRawData& record, Encoding choice)
{
    bool utf8 = false;
    bool codePage = false;
    for (std::string_view t : storedTexts(record)) {
        const bool ascii = std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii)
            continue;
        (isValidUtf8(t) ? utf8 : codePage) = true;
    }
    // A record with one text holding C3 A9 and another holding a lone E9 is mixed and goes to the
    // code page, as does a record of pure ASCII, which gives no hint of UTF-8.
    if (utf8 && !codePage && choice == Encoding::Automatic)
        return [](std::string_view t) { return std::optional<std::string>(t); };
    const Encoding page = traceCodePage(record, choice);
    return [page](std::string_view t) { return encodeText(t, page); };
}

} // namespace text
