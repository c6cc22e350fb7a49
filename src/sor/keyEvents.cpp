// "KeyEvents": the events the instrument's analysis found, the total loss, and
// the fibre length from the end-of-fibre event.
#include "sor/blockBodies.h"
#include "sor/diagnostics.h"
#include "sor/units.h"

#include <cmath>

namespace sor {

namespace {

constexpr std::int64_t kFixedFieldsHex = 84; // 42 bytes of fixed fields per event
constexpr std::int64_t kSummaryHex = 46;     // 22-byte summary and the last comment's zero byte

double round3(double x)
{
    return std::round(x * 1000) / 1000;
}

// "0200" for event number 2: the number as a 2-byte little-endian field.
std::string eventNumberText(std::int64_t number)
{
    std::string bytes{static_cast<char>(number & 0xff), static_cast<char>((number >> 8) & 0xff)};
    return toHex(bytes);
}

// Position in scaled distance, moved to the nearest sample (an exact half goes up).
double eventPosition(std::int64_t travel, const FixInfo& fixed)
{
    double loc = 0.0001 * static_cast<double>(travel) * fixed.FiberSpeed; // travel time in 0.1 ns
    if (std::isnan(loc))
        return 0; // no fibre speed (group index 0) and no travel time
    if (!fixed.Resolution.empty()) {
        double R = fixed.Resolution[0];
        // Without a usable first resolution there is no grid to align to.
        if (std::isfinite(R) && R != 0 && std::isfinite(loc)) {
            double r = mod(loc, R);
            if (r >= 0.5 * R)
                loc = loc + (R - r);
            else
                loc = loc - r;
        }
    }
    return round3(loc);
}

} // namespace

std::optional<std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>>
OtdrRawData::mapKeyEvents(std::string_view body) const
{
    const auto L = static_cast<std::int64_t>(body.size());
    HexBody fields(body);
    const std::int64_t count = fields.value(0, 2);
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> spans;
    std::int64_t start = 4;
    for (std::int64_t i = 1; i <= count; ++i) {
        if (i == count) {
            spans[i] = {start, L - kSummaryHex};
            break;
        }
        // The next event starts with its number, on a byte boundary, past this event's fixed fields.
        std::string next = eventNumberText(i + 1);
        auto from = static_cast<std::size_t>(start + kFixedFieldsHex);
        std::size_t end = std::string_view::npos;
        while (from < body.size()) {
            std::size_t hit = body.find(next, from);
            if (hit == std::string_view::npos || hit % 2 == 0) {
                end = hit;
                break;
            }
            from = hit + 1;
        }
        if (end == std::string_view::npos) {
            note("pattern not found: " + std::string(body));
            return std::nullopt;
        }
        spans[i] = {start, static_cast<std::int64_t>(end)};
        start = static_cast<std::int64_t>(end);
    }
    return spans;
}

void OtdrRawData::getKeyEvents()
{
    Events.clear();
    auto span = blockSpan("KeyEvents");
    if (!span) {
        warn("KeyEvents section is missing");
        return;
    }
    std::string_view body = hexBody(*this, *span);
    auto spans = mapKeyEvents(body);
    if (!spans)
        return;

    bool malformed = false;
    for (const auto& [index, range] : *spans) {
        std::string_view text = clampedCut(body, range.first, range.second);
        // A last event that ends before it starts (or before its number) is not an event.
        if (range.second < range.first + 4) {
            malformed = true;
            continue;
        }
        HexBody e(text);
        OTDREvent ev;
        ev.EventNumber = e.value(0, 2);
        ev.EventLocM = eventPosition(e.value(2, 4), FixedParams);
        ev.Slope = static_cast<double>(e.value(6, 2)) * 0.001;
        ev.SpliceLoss = static_cast<double>(e.signedValue(8)) / 1000;
        std::int64_t reflection = e.value(10, 4);
        // Every non-zero stored reflectance is a negative 32-bit quantity in 0.001 dB.
        ev.RefLoss = reflection == 0 ? 0 : static_cast<double>(reflection - 4294967296LL) * 0.001;
        ev.EventType = e.bytes(14, 8);
        ev.EndOfPreviousEvent = e.value(22, 4);
        ev.BegOfCurrentEvent = e.value(26, 4);
        ev.EndOfCurrentEvent = e.value(30, 4);
        ev.BegOfNextEvent = e.value(34, 4);
        ev.PeakCurrentEvent = e.value(38, 4);
        if (e.truncated())
            malformed = true;

        // The comment: at most 9 bytes after the fixed fields, its zero byte kept when inside.
        const auto n = static_cast<std::int64_t>(text.size());
        if (n > 88)
            ev.Comment = fromHex(text.substr(
                kFixedFieldsHex, static_cast<std::size_t>(std::min<std::int64_t>(n, 102) - kFixedFieldsHex)));
        Events[ev.EventNumber] = std::move(ev);
    }
    if (malformed)
        warn("KeyEvents section is truncated");
}

void OtdrRawData::getTotalLoss()
{
    auto it = Blocks.find("WaveMTSParams");
    if (it == Blocks.end() || it->second.size() < 2) {
        TotalLoss = 0;
        return;
    }
    // The end-to-end loss opens the key-events summary, 22 bytes before the
    // block when the key events come right before it.
    std::int64_t header = it->second[1];
    HexBody file(HexContent);
    TotalLoss = static_cast<double>(file.value(header - 22, 4)) * 0.001;
}

void OtdrRawData::getFiberLength()
{
    // With several end-of-fibre events the one with the highest number wins.
    for (const auto& [number, ev] : Events)
        if (ev.EventType.find("EXX") != std::string::npos || ev.EventType.find("E99") != std::string::npos)
            FiberLength = ev.EventLocM;
}

} // namespace sor
