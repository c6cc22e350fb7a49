#include "summary/profileRows.h"

#include "profile/macrobend.h"

namespace summary {

void judgeRows(std::vector<SummaryRow>& rows, const std::vector<std::optional<profile::TraceFacts>>& facts,
               const profile::Profile* chosen)
{
    std::vector<const profile::TraceFacts*> traces;
    for (std::size_t i = 0; i < rows.size(); ++i)
        traces.push_back(i < facts.size() && facts[i] && !rows[i].error ? &*facts[i] : nullptr);
    const auto bends =
        profile::findBends(traces, chosen ? chosen->macrobendThreshold : profile::kDefaultMacrobendThreshold);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (traces[i] == nullptr)
            continue;
        if (bends[i])
            rows[i].bends = bends[i]->size();
        if (chosen)
            rows[i].profileResult =
                profile::judge(*traces[i], *chosen, bends[i].value_or(std::vector<profile::Bend>{})).result();
    }
}

profile::Profile withFreeLimits(profile::Profile chosen, const Thresholds& limits)
{
    if (limits.maxSpliceLoss)
        chosen.maxSpliceLoss = limits.maxSpliceLoss;
    if (limits.maxReflectance)
        chosen.maxReflectance = limits.maxReflectance;
    if (limits.maxTotalLoss)
        chosen.maxTotalLoss = limits.maxTotalLoss;
    return chosen;
}

} // namespace summary
