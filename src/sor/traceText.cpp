#include "sor/traceText.h"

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

} // namespace sor
