// The one UTF-8 walk: every module that reads or writes UTF-8 by hand goes through it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// The length of the valid UTF-8 sequence at the start of `s` and its character in
// `cp`; 0 (and `cp` untouched) when `s` is empty or does not start with one. Overlong
// forms, surrogates and values past U+10FFFF are not valid.
std::size_t decodeUtf8(std::string_view s, char32_t& cp);

bool isValidUtf8(std::string_view s);

// `cp` as UTF-8 (at most U+10FFFF; anything larger is the caller's fault and is
// written as U+FFFD).
void appendUtf8(std::string& out, char32_t cp);

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

} // namespace text
