// JSON parsing: nesting of any depth is an error, never a crash; the depth and size limits;
// what a good document parses to.
#include <gtest/gtest.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "engine/base/Json.h"

namespace {

std::string nested(size_t depth, const char* open, const char* close, const char* inner = "1") {
    std::string s;
    s.reserve(depth * (std::char_traits<char>::length(open) + 1) + 8);
    for (size_t i = 0; i < depth; ++i) s += open;
    s += inner;
    for (size_t i = 0; i < depth; ++i) s += close;
    return s;
}

} // namespace

TEST(Json, DepthAndSizeLimitsAndSyntaxErrorsAreErrorsWithAReason) {
    eng::json::Limits small;
    small.maxDepth = 4;
    small.maxBytes = 64;
    struct Case {
        const char* name;
        std::string text;
        eng::json::Limits limits;
        bool ok;
        const char* reason; // part of the error text
    };
    const Case cases[] = {
        {"object at the depth limit", nested(4, "{\"a\":", "}"), small, true, ""},
        {"one level too deep", nested(5, "{\"a\":", "}"), small, false, "deeper than 4 levels"},
        {"arrays too deep", nested(5, "[", "]"), small, false, "deeper than 4 levels"},
        {"a million arrays", nested(1000000, "[", "]"), {}, false, "deeper than 128 levels"},
        {"200,000 objects", nested(200000, "{\"m\":", "}"), {}, false, "deeper than 128 levels"},
        {"mixed, unclosed", nested(300000, "[{\"k\":[", ""), {}, false, "deeper than 128 levels"},
        {"too big", "[" + std::string(70, ' ') + "]", small, false, "too big (72 bytes, at most 64)"},
        {"at the size limit", "[" + std::string(62, ' ') + "]", small, true, ""},
        {"truncated", "{\"a\":[1,2", {}, false, "offset 9"},
        {"empty", "", {}, false, "empty"},
        {"two values", "{} {}", {}, false, "root"},
        {"an exponent past the largest double", "[1e400]", {}, false, "too big"},
        {"digits past the largest double", "[" + std::string(400, '9') + "]", {}, false, "too big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document doc;
        doc.SetObject(); // a failed parse leaves no half-built value behind
        std::string error = "stale";
        EXPECT_EQ(eng::json::parse(doc, c.text, &error, c.limits), c.ok);
        if (c.ok) {
            EXPECT_EQ(error, "");
            EXPECT_FALSE(doc.IsNull());
        } else {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_TRUE(doc.IsNull());
        }
    }
}

TEST(Json, ParsesADocumentWithEveryKindOfValue) {
    const std::string text = R"({"i":-7,"u":4000000000,"d":1.5,"s":"水\u0041","t":true,"n":null,"a":[{"x":[[]]}]})";
    rapidjson::Document doc;
    ASSERT_TRUE(eng::json::parse(doc, text));
    ASSERT_TRUE(doc.IsObject());
    EXPECT_EQ(doc["i"].GetInt(), -7);
    EXPECT_EQ(doc["u"].GetUint64(), 4000000000u);
    EXPECT_DOUBLE_EQ(doc["d"].GetDouble(), 1.5);
    EXPECT_STREQ(doc["s"].GetString(), "水A");
    EXPECT_TRUE(doc["t"].IsTrue());
    EXPECT_TRUE(doc["n"].IsNull());
    EXPECT_TRUE(doc["a"][0]["x"][0].IsArray());
    // Numbers are converted to the nearest double, so that writing one and reading it back
    // keeps it to the last bit; one below the smallest double is zero.
    ASSERT_TRUE(eng::json::parse(doc, std::string("[101222e-33,0.1,-7e-400,18446744073709551616]")));
    EXPECT_EQ(doc[0].GetDouble(), 101222e-33);
    EXPECT_EQ(doc[1].GetDouble(), 0.1);
    EXPECT_EQ(doc[2].GetDouble(), 0.0);
    EXPECT_EQ(doc[3].GetDouble(), 18446744073709551616.0);
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    doc.Accept(w);
    rapidjson::Document back;
    ASSERT_TRUE(eng::json::parse(back, std::string(out.GetString())));
    for (rapidjson::SizeType i = 0; i < 4; ++i) EXPECT_EQ(back[i].GetDouble(), doc[i].GetDouble()) << i;
    // A text with its length given needs no terminator and may be followed by anything.
    const char raw[] = {'[', '2', ']', 'x'};
    ASSERT_TRUE(eng::json::parse(doc, raw, 3));
    EXPECT_EQ(doc[0].GetInt(), 2);
}
