// Stored trace texts as Unicode: bytes that form valid UTF-8 stay as they are, any
// other text is read in a single-byte code page, chosen by the user or guessed from
// the bytes of all of a trace's texts together.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text {

enum class Encoding {
    Automatic, // Windows-1251 or Windows-1252, guessed per trace
    Windows1252,
    Windows1251,
    Windows1250,
    Windows1253,
    Windows1254,
    Iso8859p1,
    Iso8859p2,
    Iso8859p5,
    Koi8R,
    Cp866,
};

struct EncodingInfo {
    Encoding encoding;
    const char* name;  // for the command line, settings and the JSON dump: "windows-1251"
    const char* label; // for the window: "Windows-1251 (Cyrillic)"
};

// Every choice, Automatic first.
std::span<const EncodingInfo> encodings();
const EncodingInfo& encodingInfo(Encoding encoding);
// By name, ignoring case; also "auto", "cp1251" and "latin1"-style aliases.
std::optional<Encoding> encodingFromName(std::string_view name);
// "automatic, windows-1252, ...": the names a user may give.
std::string encodingNames();

// The code page Automatic picks for these texts: Windows-1251 when the bytes of the
// texts that are not UTF-8 look like Cyrillic words (runs of letters 0xC0-0xFF),
// otherwise Windows-1252 (single accented letters between ASCII letters, or no
// evidence at all).
Encoding guessCodePage(std::span<const std::string_view> texts);

// `bytes` as UTF-8: unchanged when they are valid UTF-8, otherwise every byte read in
// `codePage` (Automatic reads as Windows-1252; resolve it with guessCodePage first).
// A byte the code page leaves undefined is kept as the C1 control character of the
// same value (0x80-0x9F), so that no byte is lost, or else becomes U+FFFD.
std::string decodeText(std::string_view bytes, Encoding codePage);

// The character `byte` stands for in `codePage`, as the system's converter (iconv)
// reads it; nullopt where the code page leaves the byte undefined. Bytes below 0x80
// are ASCII in every offered code page. Automatic reads as Windows-1252.
std::optional<char32_t> codePageCharacter(Encoding codePage, unsigned char byte);
// The way back: the byte that stands for `c` in `codePage`, or nullopt where the code
// page has no such character.
std::optional<unsigned char> codePageByte(Encoding codePage, char32_t c);
// UTF-8 text as bytes of `codePage` (Automatic writes Windows-1252), or nullopt when
// the code page has no byte for one of its characters.
std::optional<std::string> encodeText(std::string_view utf8, Encoding codePage);

} // namespace text
