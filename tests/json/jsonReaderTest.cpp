/*
 * Checks the strict JSON reader from both sides. One document is read in full, and its values are
 * looked up by member name along with the line each one starts on. A table of malformed texts then
 * has to be refused, each with the line of the error and a message a user can act on.
 */
#include "json/jsonReader.h"

#include <gtest/gtest.h>

#include <string>

TEST(JsonReader, ReadsValuesWithTheirLines)
{
    const auto read = json::readJson("{\n"
                                     "  \"name\": \"K\\u00f6ln \\ud83d\\ude00\",\n"
                                     "  \"limits\": [0.3, -35, 1e2, -0],\n"
                                     "  \"on\": true, \"off\": false,\n"
                                     "  \"none\": null, \"empty\": {}\n"
                                     "}\n");
    ASSERT_FALSE(read.error) << *read.error;
    const json::Value& v = read.value;
    ASSERT_EQ(v.type, json::Value::Type::Object);
    EXPECT_EQ(v.member("name")->text, "K\xc3\xb6ln \xf0\x9f\x98\x80");
    EXPECT_EQ(v.member("name")->line, 2);
    const json::Value* limits = v.member("limits");
    // The size is asserted first because the checks below index into the list.
    ASSERT_EQ(limits->items.size(), 4u);
    EXPECT_EQ(limits->line, 3);
    EXPECT_DOUBLE_EQ(limits->items[0].number, 0.3);
    EXPECT_DOUBLE_EQ(limits->items[1].number, -35);
    EXPECT_DOUBLE_EQ(limits->items[2].number, 100);
    EXPECT_TRUE(v.member("on")->boolean);
    EXPECT_EQ(v.member("off")->type, json::Value::Type::Bool);
    EXPECT_EQ(v.member("none")->type, json::Value::Type::Null);
    EXPECT_EQ(v.member("none")->line, 5);
    // A name that is not there gives a null pointer, which callers have to test before they follow
    // it.
    EXPECT_EQ(v.member("missing"), nullptr);
}

TEST(JsonReader, RefusesWhatIsNotStrictJsonWithItsLine)
{
    const struct {
        std::string text;
        int line;
        const char* message;
    } cases[] = {
        {"", 1, "ends where a value should be"},
        {"{\"a\": 1,}", 1, "where a name in quotes should be"},
        {"{\"a\": 1\n\"b\": 2}", 2, "where \",\" or \"}\" should be"},
        {"[1, 2", 1, "ends inside a list"},
        {"{\"a\": 1, \"a\": 2}", 1, "\"a\" is given twice"},
        {"{'a': 1}", 1, "where a name in quotes should be"},
        {"{\"a\":\n\n 0,3}", 3, "where a name in quotes should be"},
        {"01", 1, "does not start with 0"},
        {"1.", 1, "digits after its point"},
        {".5", 1, "unexpected \".\""},
        {"1e", 1, "digits in its exponent"},
        {"+1", 1, "unexpected \"+\""},
        {"1e999", 1, "out of range"},
        {"NaN", 1, "unexpected \"N\""},
        {"\"tab\there\"", 1, "control character"},
        {"\"open\n\"", 1, "not closed on its line"},
        {"\"\\x\"", 1, "unknown escape"},
        {"\"\\ud800\"", 1, "half a character"},
        {"\"\\udc00\"", 1, "half a character"},
        {"\"\\u12\"", 1, "four hex digits"},
        {"\"\xff\"", 1, "not UTF-8"},
        {"\"\xc0\xaf\"", 1, "not UTF-8"}, // an overlong "/"
        {"{} {}", 1, "more text after the end"},
        {"tru", 1, "unexpected \"t\""},
        {std::string(40, '[') + std::string(40, ']'), 1, "nested deeper than 32"},
        {std::string(json::kMaxDocumentBytes + 1, ' '), 0, "larger than 1024 KiB"},
    };
    for (const auto& c : cases) {
        const auto read = json::readJson(c.text);
        // Stops here when a text was accepted, since the checks below read through the error.
        ASSERT_TRUE(read.error) << c.text;
        EXPECT_EQ(read.errorLine, c.line) << c.text << ": " << *read.error;
        EXPECT_NE(read.error->find(c.message), std::string::npos) << c.text << ": " << *read.error;
    }
}
