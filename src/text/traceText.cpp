#include "text/traceText.h"

namespace text {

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

} // namespace text
