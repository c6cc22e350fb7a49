// A small strict JSON reader for the files users write by hand (profiles): the
// grammar of RFC 8259 and nothing more, every value with the line it starts on so
// that a message can point at it. Bounded: the text's size, the nesting depth and
// every read are checked before anything is allocated.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Our own limits; no profile comes near them.
inline constexpr std::size_t kMaxDocumentBytes = 1 << 20;
inline constexpr int kMaxDepth = 32;

struct Value {
    enum class Type { Null, Bool, Number, String, Array, Object };
    struct Member;
    Type type = Type::Null;
    int line = 1; // where the value starts, from 1
    bool boolean = false;
    double number = 0;
    std::string text;            // a String, as UTF-8
    std::vector<Value> items;    // an Array
    std::vector<Member> members; // an Object, in the order written; names are unique

    // The member called `name`, or nullptr (also when this is not an object).
    const Value* member(std::string_view name) const;
};

struct Value::Member {
    std::string name;
    Value value;
};

// "a number", "a text", "an object", ...: for messages.
std::string typeName(Value::Type type);

struct ReadResult {
    Value value;
    std::optional<std::string> error; // "line 3: ..." without a file name
    int errorLine = 0;
};

// The whole text must be one value, with white space around it only. Texts must be
// valid UTF-8; numbers must be finite; a name twice in one object is an error.
ReadResult readJson(std::string_view text);

} // namespace json
