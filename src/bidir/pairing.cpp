/*
 * Pairs two folders' traces in two passes, first by file name, then by fibre id and wavelength. A
 * Side for each end indexes its readable traces both ways and holds the flags of those already
 * paired, which the second pass and the reasons depend on. The name pass has to finish first,
 * since a pair it takes can leave an id and wavelength unique for the second. The reasons are
 * worded last, when the flags are final.
 */
#include "bidir/pairing.h"

#include "bidir/bidir.h"
#include "text/plainText.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace bidir {

namespace {

using text::baseName;
using text::trimmed;

// Fibre id and wavelength as one key; wavelengths are whole nm.
std::string key(const TraceId& t)
{
    char nm[32];
    std::snprintf(nm, sizeof nm, "%.0f", t.wavelength ? *t.wavelength : 0.0);
    // The zero byte keeps id and wavelength apart: without it, id "1" at 1550 nm and id "11" at
    // 550 nm would both give 11550.
    return t.fiberId + '\0' + nm;
}

std::string describeKey(const TraceId& t)
{
    char nm[32];
    std::snprintf(nm, sizeof nm, "%.0f nm", t.wavelength ? *t.wavelength : 0.0);
    return "fibre id \"" + t.fiberId + "\" at " + nm;
}

// One end's traces with their lookups. It refers to the caller's vector, which must outlive it;
// the indexes hold positions in that vector, as does `paired`.
struct Side {
    const std::vector<TraceId>& traces;
    std::vector<bool> paired;
    std::map<std::string, std::vector<std::size_t>> byName;
    std::map<std::string, std::vector<std::size_t>> byKey;
    std::map<std::string, std::size_t> unreadableByName; // a file of that name is there but cannot be read

    explicit Side(const std::vector<TraceId>& t) : traces(t), paired(t.size())
    {
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i].error) {
                // Kept out of the other two indexes, so an unreadable file never makes a readable
                // one's name ambiguous.
                unreadableByName.emplace(baseName(t[i].path), i);
                continue;
            }
            byName[baseName(t[i].path)].push_back(i);
            if (!t[i].fiberId.empty() && t[i].wavelength)
                byKey[key(t[i])].push_back(i);
        }
    }
    // The one unpaired trace under `k` in `index`, or none when there are none or several.
    std::optional<std::size_t> only(const std::map<std::string, std::vector<std::size_t>>& index,
                                    const std::string& k) const
    {
        const auto it = index.find(k);
        if (it == index.end())
            return std::nullopt;
        std::optional<std::size_t> found;
        for (std::size_t i : it->second) {
            // Paired traces are passed over, so a key shared by two becomes unique again once one
            // of them is taken.
            if (paired[i])
                continue;
            if (found)
                return std::nullopt;
            found = i;
        }
        return found;
    }
    std::size_t count(const std::map<std::string, std::vector<std::size_t>>& index, const std::string& k,
                      bool unpairedOnly = false) const
    {
        const auto it = index.find(k);
        if (it == index.end())
            return 0;
        std::size_t n = 0;
        for (std::size_t i : it->second)
            n += unpairedOnly && paired[i] ? 0 : 1;
        return n;
    }
};

std::string reason(const TraceId& t, const Side& own, const Side& other, const char* otherEnd)
{
    if (t.error)
        return *t.error;
    const std::string name = baseName(t.path);
    std::string why;
    const auto unreadable = other.unreadableByName.find(name);
    if (own.count(own.byName, name) > 1 || other.count(other.byName, name) > 1)
        why = "several traces are named " + name;
    else if (unreadable != other.unreadableByName.end())
        why = std::string("the trace from end ") + otherEnd + " named " + name +
              " cannot be read: " + *other.traces[unreadable->second].error;
    else
        why = std::string("no trace from end ") + otherEnd + " is named " + name;
    if (t.fiberId.empty())
        return why + "; it has no fibre id to pair by";
    if (!t.wavelength)
        return why + "; it has no wavelength to pair by";
    const std::string k = key(t);
    if (other.count(other.byKey, k) == 0)
        return why + std::string("; no trace from end ") + otherEnd + " has " + describeKey(t);
    // The trace itself is among its own side's unpaired ones, so only a count above 1 means a
    // rival.
    if (own.count(own.byKey, k, true) > 1 || other.count(other.byKey, k, true) > 1)
        return why + "; several traces have " + describeKey(t);
    // With one trace left at each end the second pass would have paired them, so the other end has
    // none left under this key: the name pass took it.
    return why + std::string("; the trace from end ") + otherEnd + " with " + describeKey(t) +
           " is paired with another by its name";
}

} // namespace

TraceId traceId(const std::string& path, const sor::SorResult& loaded)
{
    TraceId t;
    t.path = path;
    if (loaded.error) {
        t.error = loaded.error;
        return t;
    }
    t.fiberId = trimmed(loaded.record.GeneralParams.FiberID);
    t.wavelength = wavelength(loaded.record);
    return t;
}

Pairing pairFolders(const std::vector<TraceId>& fromA, const std::vector<TraceId>& fromB)
{
    Side a(fromA), b(fromB);
    std::vector<std::optional<std::size_t>> partner(fromA.size());
    const auto pair = [&](std::size_t i, std::size_t j) {
        partner[i] = j;
        a.paired[i] = b.paired[j] = true;
    };
    // By file name, where the name is one trace at each end.
    for (std::size_t i = 0; i < fromA.size(); ++i) {
        if (fromA[i].error)
            continue;
        const std::string name = baseName(fromA[i].path);
        if (a.count(a.byName, name) != 1)
            continue;
        if (const auto j = b.only(b.byName, name); j && b.count(b.byName, name) == 1)
            pair(i, *j);
    }
    // The rest by fibre id and wavelength, where that too is one trace at each end.
    for (std::size_t i = 0; i < fromA.size(); ++i) {
        if (a.paired[i] || fromA[i].error || fromA[i].fiberId.empty() || !fromA[i].wavelength)
            continue;
        const std::string k = key(fromA[i]);
        const auto mine = a.only(a.byKey, k);
        const auto theirs = b.only(b.byKey, k);
        // `mine` is empty when another unpaired trace at this end has the same key, and an empty
        // optional never equals i. Say A has c.sor and x.sor, B has c.sor and y.sor, all with one
        // id and wavelength: the names pair c.sor with c.sor, then x.sor goes with y.sor.
        if (mine == i && theirs)
            pair(i, *theirs);
    }

    Pairing out;
    for (std::size_t i = 0; i < fromA.size(); ++i)
        if (partner[i])
            out.pairs.push_back({fromA[i].path, fromB[*partner[i]].path});
        else
            out.unpaired.push_back({fromA[i].path, reason(fromA[i], a, b, "B")});
    // The same wording from the other end: the sides change places and the end named is A.
    for (std::size_t j = 0; j < fromB.size(); ++j)
        if (!b.paired[j])
            out.unpaired.push_back({fromB[j].path, reason(fromB[j], b, a, "A")});
    return out;
}

} // namespace bidir
