/*
 * Judges finished summary rows against a profile and counts the bends found by comparing traces
 * with each other. judgeRows needs the whole set of rows at once, while withFreeLimits prepares
 * the profile beforehand.
 */
#include "summary/profileRows.h"

#include "profile/macrobend.h"
#include "profile/verdict.h"

namespace summary {

void judgeRows(std::vector<SummaryRow>& rows, const std::vector<std::optional<profile::TraceFacts>>& facts,
               const profile::Profile* chosen)
{
    std::vector<const profile::TraceFacts*> traces;
    // One slot per row, null for a failed one, so that `bends[i]` belongs to `rows[i]`. The
    // pointers refer into `facts`, which must stay unchanged until the loop ends.
    for (std::size_t i = 0; i < rows.size(); ++i)
        traces.push_back(i < facts.size() && facts[i] && !rows[i].error ? &*facts[i] : nullptr);
    const auto bends =
        profile::findBends(traces, chosen ? chosen->macrobendThreshold : profile::kDefaultMacrobendThreshold);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (traces[i] == nullptr)
            continue;
        // Otherwise the count stays unset, which prints as an empty cell or null and not as 0.
        if (bends[i])
            rows[i].bends = bends[i]->size();
        if (chosen) {
            const profile::TraceVerdict verdict =
                profile::judge(*traces[i], *chosen, bends[i].value_or(std::vector<profile::Bend>{}));
            rows[i].profileResult = verdict.result();
            rows[i].failures = verdict.failedChecks();
        }
    }
}

profile::Profile withFreeLimits(profile::Profile chosen, const Thresholds& limits)
{
    // Collects the replaced limits, such as "splice loss 0.20 dB, total loss 3.00 dB"; it stays
    // empty when no limit was given, and the standard is then left as it was.
    std::string given;
    const auto replace = [&given](std::optional<double>& own, const std::optional<double>& limit, const char* what) {
        if (!limit)
            return;
        own = limit;
        given += (given.empty() ? "" : ", ") + std::string(what) + " " + profile::decibels(*limit) + " dB";
    };
    replace(chosen.maxSpliceLoss, limits.maxSpliceLoss, "splice loss");
    replace(chosen.maxReflectance, limits.maxReflectance, "reflectance");
    replace(chosen.maxTotalLoss, limits.maxTotalLoss, "total loss");
    // A page must not name a standard's limits for those it was not judged by.
    if (!given.empty())
        chosen.standard = (chosen.standard.empty() ? chosen.name : chosen.standard) + "; limits given: " + given;
    return chosen;
}

} // namespace summary
