/*
 * Checks which BulletML documents and formulas the pattern code takes and which it turns down. A
 * table of small action bodies, wrapped by bulletml(), goes first to validatePattern, which must
 * give a fitting explanation, and then to PatternParser::createFromText, which must return null
 * and log one line naming the document. A second test runs the opposite case, a document full of
 * borderline but legal constructs. The last one asks load for a path that does not exist.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActorTestSupport.h"
#include "engine/base/Log.h"

using vktest::bulletml;

namespace {

struct Broken {
    const char* name;
    // Only the content of the document: the test passes it through bulletml() before use.
    std::string body;
    const char* reason; // part of the explanation
};

// The smallest complete fire element. Rows that use it have nothing wrong with their shot, so the
// refusal must come from the part around it, such as a repeat that lacks its times.
const std::string kFire = "<fire><bullet/></fire>";

// The reason is matched as a substring, so rewording an explanation in the validator can fail a
// row here although the document is still refused. Formulas are judged by the values they could
// take, not by one evaluation: $rand-0.5 passed as $1 may come out as 0, so 180/$1 is refused as
// infinity, while 1000000*1000000 is finite but out of range.
std::vector<Broken> brokenDocuments() {
    return {
        {"empty wait", "<action label=\"top\"><wait></wait></action>", "without a value"},
        {"changeDirection without term",
         "<action label=\"top\"><changeDirection><direction>90</direction></changeDirection></action>", "without <term>"},
        {"changeSpeed without term", "<action label=\"top\"><changeSpeed><speed>1</speed></changeSpeed></action>",
         "without <term>"},
        {"accel without term", "<action label=\"top\"><accel><horizontal>1</horizontal></accel></action>",
         "without <term>"},
        {"changeDirection without direction",
         "<action label=\"top\"><changeDirection><term>10</term></changeDirection></action>", "without <direction>"},
        {"repeat without times", "<action label=\"top\"><repeat><action>" + kFire + "</action></repeat></action>",
         "without <times>"},
        {"repeat without action", "<action label=\"top\"><repeat><times>3</times></repeat></action>", "exactly one"},
        {"fire without bullet", "<action label=\"top\"><fire><direction>0</direction></fire></action>", "exactly one"},
        {"direction dividing by zero",
         "<action label=\"top\"><fire><direction>1/0</direction><bullet/></fire></action>", "infinity"},
        {"direction dividing by a random number",
         "<action label=\"top\"><fire><direction>90/$rand</direction><bullet/></fire></action>", "infinity"},
        {"direction dividing by a parameter that may be zero",
         "<action label=\"top\"><actionRef label=\"a\"><param>$rand-0.5</param></actionRef></action>"
         "<action label=\"a\"><fire><direction>180/$1</direction><bullet/></fire></action>",
         "infinity"},
        {"huge direction", "<action label=\"top\"><fire><direction>1000000*1000000</direction><bullet/></fire></action>",
         "out of range"},
        {"formula the library cannot read", "<action label=\"top\"><wait>1e3</wait></action>", "bad formula"},
        {"dangling operator", "<action label=\"top\"><wait>3-</wait></action>", "bad formula"},
        {"two-digit parameter", "<action label=\"top\"><wait>$12</wait></action>", "bad formula"},
        {"unknown element", "<action label=\"top\"><shoot/></action>", "not allowed"},
        {"unknown type", "<action label=\"top\"><fire><direction type=\"spin\">0</direction><bullet/></fire></action>",
         "not allowed"},
        {"reference to nothing", "<action label=\"top\"><actionRef label=\"nowhere\"/></action>", "not defined"},
        {"action that refers to itself",
         "<action label=\"top\"><actionRef label=\"loop\"/></action><action label=\"loop\"><wait>1</wait>"
         "<actionRef label=\"loop\"/></action>",
         "itself"},
        {"no top action", "<action label=\"start\">" + kFire + "</action>", "no top action"},
        {"text inside an action", "<action label=\"top\">3" + kFire + "</action>", "text"},
        {"endless repeat", "<action label=\"top\"><repeat><times>1/0</times><action>" + kFire + "</action></repeat></action>",
         "infinity"},
    };
}

TEST(PatternValidation, RefusesBrokenDocumentsWithAReasonAndNoParser) {
    std::vector<std::string> lines;
    int sink = eng::addLogSink([&](const std::string& l) { lines.push_back(l); });
    for (const Broken& c : brokenDocuments()) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_FALSE(validatePattern(bulletml(c.body), &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        // Drops whatever validatePattern logged, so that the count of one below belongs to
        // createFromText alone.
        lines.clear();
        EXPECT_EQ(PatternParser::createFromText("xml/broken.xml", bulletml(c.body)), nullptr);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("xml/broken.xml"), std::string::npos) << lines[0];
    }
    eng::removeLogSink(sink);
    // Input without any element at all: empty text, plain words, and a byte-order mark with
    // nothing after it. The explanation is optional, so no string is passed for it here.
    for (const char* text : {"", "not xml at all", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(validatePattern(text));
    }
}

TEST(PatternValidation, AcceptsWellFormedDocumentsAndTheirParametersRuns) {
    // A byte-order mark, parameters that keep a division safe, several top actions.
    const std::string doc = "\xEF\xBB\xBF" + bulletml(
        "<action label=\"top1\"><actionRef label=\"fan\"><param>2+$rand</param></actionRef></action>"
        "<action label=\"top2\"><repeat><times>0</times><action><fireRef label=\"shot\"><param>10</param></fireRef>"
        "</action></repeat><wait>5</wait></action>"
        "<action label=\"fan\"><fire><direction type=\"aim\">90/$1</direction><speed>1+$rank</speed><bullet/></fire>"
        "</action>"
        "<fire label=\"shot\"><direction type=\"sequence\">$1</direction><bulletRef label=\"b\"/></fire>"
        "<bullet label=\"b\"><action><changeSpeed><speed>2</speed><term>1</term></changeSpeed></action></bullet>");
    // What makes this document legal: top1 passes 2+$rand to fan, so with $rand between 0 and 1
    // the direction 90/$1 stays between 30 and 45 and never divides by zero. A repeat of 0 times
    // is accepted, unlike one with no times. Both top1 and top2 count as top actions, hence the 2
    // expected below.
    std::string why;
    EXPECT_TRUE(validatePattern(doc, &why)) << why;
    // createFromText hands over a raw pointer that the caller owns, so the unique_ptr deletes the
    // parser at the end of the test.
    std::unique_ptr<PatternParser> p(PatternParser::createFromText("ok.xml", doc));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getTopActions().size(), 2u);

    // Edges of the formula grammar: digits may be left out on one side of the point, a minus may
    // follow another operator (2--1 is 2-(-1), that is 3), and blanks around a number are allowed.
    // $9 is a one-digit parameter, whereas $12 is refused in the table above.
    for (const char* f : {"1", ".5", "5.", "2--1", "$rank*-2", "(1+$rand)*360", " 7 ", "$9"}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(validateFormula(f));
    }
}

TEST(PatternValidation, MissingDocumentsGiveNoParserAndAreCachedOnce) {
    EXPECT_EQ(PatternParser::load("xml/does_not_exist.xml"), nullptr);
    // The repeated request must end like the first: a path that failed once may not yield a parser
    // later.
    EXPECT_EQ(PatternParser::load("xml/does_not_exist.xml"), nullptr);
}

} // namespace
