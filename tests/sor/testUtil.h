// Decoding helpers for the reader's tests.
#pragma once

#include "sor/otdrRawData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sortest {

struct Decoded {
    sor::SorResult result;
    std::string log; // the load's warnings, each followed by "\n"
};

inline std::string joinLines(const std::vector<sor::Warning>& warnings)
{
    std::string text;
    for (const auto& w : warnings)
        text += w.text + "\n";
    return text;
}

inline Decoded decode(const std::string& bytes, const std::string& name = "test.sor")
{
    Decoded d;
    d.result = sor::DecodeSor(bytes, name);
    d.log = joinLines(d.result.warnings);
    return d;
}

// Warnings of a field or structure that could not be read at all (rather than a missing block).
inline bool hasReadFailure(const Decoded& d)
{
    for (const auto& w : d.result.warnings)
        if (w.kind == sor::WarningKind::EventsUnreadable)
            return true;
    return false;
}

inline bool contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

// How many of the load's warnings start with `prefix`.
inline int warningsStartingWith(const Decoded& d, const std::string& prefix)
{
    int n = 0;
    for (const auto& w : d.result.warnings)
        n += w.text.starts_with(prefix) ? 1 : 0;
    return n;
}

// A revision-2 file whose map states a size larger than the file: the reader
// then finds blocks by their names.
inline std::string withBrokenMap(std::string bytes)
{
    const char huge[] = {'\xff', '\xff', '\xff', '\x7f'};
    bytes.replace(6, 4, huge, 4); // the map's size, after "Map", its zero byte and the revision
    return bytes;
}

} // namespace sortest
