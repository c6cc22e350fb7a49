/*
 * Parses a JSON text by recursive descent, in one pass and without building tokens first. readJson
 * checks the size and hands the text to a Reader, whose value method looks at one character and
 * passes control to the method for an object, list, text or number; objects and lists call value
 * again for their contents. All of them share one cursor and one line counter. Each returns false
 * on failure, which unwinds the recursion at once, and the first message recorded is what the
 * caller gets.
 */
#include "json/jsonReader.h"

#include "text/utf8.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace json {

// Compares the names one by one in written order. The pointer leads into the members vector, so
// adding a member may invalidate it.
const Value* Value::member(std::string_view name) const
{
    for (const auto& [key, value] : members)
        if (key == name)
            return &value;
    return nullptr;
}

std::string typeName(Value::Type type)
{
    switch (type) {
    case Value::Type::Null:
        return "null";
    case Value::Type::Bool:
        return "true or false";
    case Value::Type::Number:
        return "a number";
    case Value::Type::String:
        return "a text";
    case Value::Type::Array:
        return "a list";
    case Value::Type::Object:
        return "an object";
    }
    return "a value";
}

namespace {

// A cursor over text it doesn't own: the viewed characters must outlive the reader. Each parsing
// method expects the cursor on the first character of its construct and, on success, leaves it
// just past the last one. One reader serves one document, as nothing resets the cursor or the
// error.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    std::optional<std::string> error;
    int errorLine = 0;

    bool document(Value& out)
    {
        skipSpace();
        if (!value(out, 0))
            return false;
        skipSpace();
        // A complete value may still be followed by something else: "{} {}" stops here at the
        // second brace.
        if (pos_ != s_.size())
            return fail("more text after the end of the document");
        return true;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;

    // Always returns false, so that callers can report and leave in one statement. Only the first
    // message is kept, with the line the cursor had reached.
    bool fail(const std::string& message)
    {
        if (!error) {
            error = "line " + std::to_string(line_) + ": " + message;
            errorLine = line_;
        }
        return false;
    }

    bool atEnd() const { return pos_ >= s_.size(); }
    // Has no bounds check of its own; callers must have ruled out atEnd first.
    char peek() const { return s_[pos_]; }

    // Line counting happens here alone. That is enough because a raw line break is accepted only
    // between tokens, never inside a text.
    void skipSpace()
    {
        while (!atEnd()) {
            const char c = peek();
            if (c == '\n')
                ++line_;
            else if (c != ' ' && c != '\t' && c != '\r')
                return;
            ++pos_;
        }
    }

    // A character for a message: printable ASCII as itself, anything else by code.
    std::string shown(char c) const
    {
        // Where char is signed, a byte such as 0xE9 is negative; the cast makes it print as 0xE9
        // without sign extension.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f)
            return std::string("\"") + c + "\"";
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", u);
        return std::string("byte ") + code;
    }

    // Here depth counts the lists and objects around this value, 0 for the outermost. With a limit
    // of 32, the 32nd nested bracket is met at depth 31 and passes, while the 33rd is met at depth
    // 32 and fails. This also bounds the recursion, and so the stack used.
    bool value(Value& out, int depth)
    {
        if (atEnd())
            return fail("the document ends where a value should be");
        // Taken before parsing, since a list or object may end many lines further down.
        out.line = line_;
        const char c = peek();
        if (c == '{' || c == '[') {
            if (depth >= kMaxDepth)
                return fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
            return c == '{' ? object(out, depth + 1) : array(out, depth + 1);
        }
        if (c == '"') {
            out.type = Value::Type::String;
            return string(out.text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            out.type = Value::Type::Number;
            return number(out.number);
        }
        // Only the word's own length is compared, so "trueish" matches "true" here; the caller
        // then rejects the "i" that follows. Near the end of the text substr returns a shorter
        // piece, which can't match.
        for (const auto& [word, type, flag] :
             {std::tuple{"true", Value::Type::Bool, true}, std::tuple{"false", Value::Type::Bool, false},
              std::tuple{"null", Value::Type::Null, false}}) {
            const std::string_view w(word);
            if (s_.substr(pos_, w.size()) == w) {
                pos_ += w.size();
                out.type = type;
                out.boolean = flag;
                return true;
            }
        }
        return fail("unexpected " + shown(c) + " where a value should be");
    }

    bool object(Value& out, int depth)
    {
        out.type = Value::Type::Object;
        ++pos_; // '{'
        skipSpace();
        if (!atEnd() && peek() == '}') {
            ++pos_;
            return true;
        }
        // Each round reads one member. After a comma the loop demands another name, so the
        // trailing comma in {"a":1,} is refused at the closing brace.
        for (;;) {
            skipSpace();
            if (atEnd() || peek() != '"')
                return atEnd() ? fail("the document ends inside an object")
                               : fail("unexpected " + shown(peek()) + " where a name in quotes should be");
            const int nameLine = line_;
            std::string name;
            if (!string(name))
                return false;
            if (out.member(name) != nullptr) {
                line_ = nameLine;
                return fail("\"" + name + "\" is given twice");
            }
            skipSpace();
            if (atEnd() || peek() != ':')
                return fail("a \":\" should follow the name \"" + name + "\"");
            ++pos_;
            skipSpace();
            // The member is stored first and its value parsed in place, which avoids moving a
            // finished subtree. The reference stays valid because nested calls grow only the
            // child's own vectors, not this one.
            out.members.push_back(Value::Member{std::move(name), Value{}});
            if (!value(out.members.back().value, depth))
                return false;
            skipSpace();
            if (atEnd())
                return fail("the document ends inside an object");
            if (peek() == '}') {
                ++pos_;
                return true;
            }
            if (peek() != ',')
                return fail("unexpected " + shown(peek()) + " where \",\" or \"}\" should be");
            ++pos_;
        }
    }

    bool array(Value& out, int depth)
    {
        out.type = Value::Type::Array;
        ++pos_; // '['
        skipSpace();
        if (!atEnd() && peek() == ']') {
            ++pos_;
            return true;
        }
        // After a comma value must find something to read, so [1,] fails on the closing bracket.
        // The empty list has to be handled before the loop for the same reason.
        for (;;) {
            skipSpace();
            out.items.emplace_back();
            if (!value(out.items.back(), depth))
                return false;
            skipSpace();
            if (atEnd())
                return fail("the document ends inside a list");
            if (peek() == ']') {
                ++pos_;
                return true;
            }
            if (peek() != ',')
                return fail("unexpected " + shown(peek()) + " where \",\" or \"]\" should be");
            ++pos_;
        }
    }

    bool hex4(char32_t& unit)
    {
        // The cursor never passes the end, so this unsigned subtraction can't wrap.
        if (s_.size() - pos_ < 4)
            return fail("\\u needs four hex digits");
        unit = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[pos_++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return fail("\\u needs four hex digits");
            // The most significant digit comes first: 00e9 gives 0, 0, 14, then 14 * 16 + 9 = 233.
            unit = unit * 16 + static_cast<char32_t>(digit);
        }
        return true;
    }

    // NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
    bool string(std::string& out)
    {
        ++pos_; // opening quote
        for (;;) {
            if (atEnd())
                return fail("a text in quotes is not closed");
            const char c = peek();
            if (c == '"') {
                ++pos_;
                return true;
            }
            // Without the cast, bytes from 0x80 up would be negative where char is signed and be
            // taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return fail(c == '\n' ? "a text in quotes is not closed on its line"
                                      : "a control character inside a text (write it as \\u00XX)");
            if (c != '\\') {
                // Decoding serves to validate the character and find its length; the original
                // bytes are what gets copied.
                char32_t cp = 0;
                const std::size_t n = text::decodeUtf8(s_.substr(pos_), cp);
                if (n == 0)
                    return fail("a text that is not UTF-8");
                out.append(s_.substr(pos_, n));
                pos_ += n;
                continue;
            }
            ++pos_;
            if (atEnd())
                return fail("a text in quotes is not closed");
            const char e = s_[pos_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                char32_t unit = 0;
                if (!hex4(unit))
                    return false;
                // Characters above U+FFFF are escaped as a high half followed by a low half. A low
                // half met first has no partner.
                if (unit >= 0xDC00 && unit <= 0xDFFF)
                    return fail("a \\u escape is half a character");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    char32_t low = 0;
                    if (s_.substr(pos_, 2) != "\\u")
                        return fail("a \\u escape is half a character");
                    pos_ += 2;
                    if (!hex4(low))
                        return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return fail("a \\u escape is half a character");
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                text::appendUtf8(out, unit);
                break;
            }
            default:
                return fail("unknown escape \\" + std::string(1, e) + " in a text");
            }
        }
    }

    // Walks the grammar to find where the number ends, then converts exactly that stretch. It is
    // called on a minus sign or a digit, so the first peek is within the text.
    bool number(double& out)
    {
        // The grammar first (from_chars takes forms JSON does not: "1.", ".5", "01").
        const std::size_t start = pos_;
        const auto digits = [this] {
            const std::size_t from = pos_;
            while (!atEnd() && peek() >= '0' && peek() <= '9')
                ++pos_;
            return pos_ - from;
        };
        if (peek() == '-')
            ++pos_;
        const std::size_t intStart = pos_;
        const std::size_t intDigits = digits();
        if (intDigits == 0)
            return fail("a number needs digits");
        // A lone 0 passes, as in -0.5, but -01 does not; the test looks past the sign.
        if (intDigits > 1 && s_[intStart] == '0')
            return fail("a number does not start with 0");
        if (!atEnd() && peek() == '.') {
            ++pos_;
            if (digits() == 0)
                return fail("a number needs digits after its point");
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            ++pos_;
            if (!atEnd() && (peek() == '+' || peek() == '-'))
                ++pos_;
            if (digits() == 0)
                return fail("a number needs digits in its exponent");
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + pos_;
        const auto [end, ec] = std::from_chars(first, last, out);
        // A well-formed number can still fail to fit a double, such as 1e999.
        if (ec != std::errc() || end != last || !std::isfinite(out))
            return fail("the number " + std::string(first, last) + " is out of range");
        return true;
    }
};

} // namespace

ReadResult readJson(std::string_view text)
{
    ReadResult result;
    // Checked before any parsing. This message has no line prefix, and errorLine stays 0.
    if (text.size() > kMaxDocumentBytes) {
        result.error = "larger than " + std::to_string(kMaxDocumentBytes / 1024) + " KiB";
        return result;
    }
    Reader reader(text);
    if (!reader.document(result.value)) {
        result.error = reader.error;
        result.errorLine = reader.errorLine;
        // Drops the partly filled tree, so a failed read leaves a plain null value beside the
        // error.
        result.value = Value{};
    }
    return result;
}

} // namespace json
