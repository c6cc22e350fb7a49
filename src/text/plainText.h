// Small helpers for plain byte strings, shared by the modules that print names and
// compare identifiers.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `value` without the spaces, tabs and line ends around it.
inline std::string trimmed(std::string_view value)
{
    const auto first = value.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return std::string(value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1));
}

// The last component of a path: what follows its last "/", or the whole path.
inline std::string baseName(std::string_view path)
{
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace text
