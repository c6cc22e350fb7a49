/*
 * Settles one encoding for a whole trace from its stored texts taken together. An explicit choice
 * skips the guess, and traceTextEncoder tests for UTF-8 before it falls back on traceCodePage. The
 * collected views point into the record, which must stay unchanged while they are used.
 */
#include "sor/traceText.h"

#include "text/utf8.h"

#include <algorithm>

namespace sor {

std::vector<std::string_view> storedTexts(const OtdrRawData& record)
{
    const GenParam& g = record.GeneralParams;
    const SupParam& s = record.SupplierParams;
    std::vector<std::string_view> texts{g.CableID, g.FiberID,        g.LocationA,    g.LocationB,     g.BuildCondition,
                                        g.Comment, g.CableCode,      g.Operator,     s.OTDRSupplier,  s.OTDRName,
                                        s.OTDRsn,  s.OTDRModuleName, s.OTDRModuleSN, s.OTDRswVersion, s.OTDROtherInfo};
    for (const auto& [number, event] : record.Events)
        texts.push_back(event.Comment);
    return texts;
}

text::Encoding traceCodePage(const OtdrRawData& record, text::Encoding choice)
{
    if (choice != text::Encoding::Automatic)
        return choice;
    const auto texts = storedTexts(record);
    return text::guessCodePage(texts);
}

TextEncoder traceTextEncoder(const OtdrRawData& record, text::Encoding choice)
{
    bool utf8 = false;
    bool codePage = false;
    for (std::string_view t : storedTexts(record)) {
        const bool ascii = std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        // ASCII texts are no evidence for either side.
        if (ascii)
            continue;
        (text::isValidUtf8(t) ? utf8 : codePage) = true;
    }
    // A single text that is not valid UTF-8 rules this out for the whole trace, as does having
    // only ASCII texts.
    if (utf8 && !codePage && choice == text::Encoding::Automatic)
        return [](std::string_view t) { return std::optional<std::string>(t); };
    const text::Encoding page = traceCodePage(record, choice);
    // The page is captured by value, so the encoder does not depend on the record's lifetime.
    return [page](std::string_view t) { return text::encodeText(t, page); };
}

} // namespace sor
