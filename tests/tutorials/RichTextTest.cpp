// The rich-text label: its markup, line breaking, outline copies and the picture it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "MenuHarness.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteBatchNode.h"
#include "engine/resources/SpriteFrameCache.h"
#include "ui/PageText.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// The label's colours while no colour tag has been accepted. Cases with a rejected tag compare
// against these, which shows that a bad tag changes nothing.
const Color3B kDefaultText(0x33, 0x4E, 0x79);
const Color3B kDefaultStroke(0xaf, 0xcb, 0xf8);

// One string per parsed character, in reading order. A picture gives its frame name instead of a
// letter.
std::vector<std::string> textsOf(const PageText* t) {
    std::vector<std::string> out;
    for (const PageChar& c : t->getChars()) out.push_back(c.text);
    return out;
}

// The glyph sprites of one character node (inside its outline batch, or on their own).
std::vector<Sprite*> copiesOf(Node* charNode) {
    // Looks two levels deep and keeps child order, so for an outlined character the last entry is
    // the glyph drawn over its outline copies.
    std::vector<Sprite*> out;
    for (Node* c : charNode->getChildren()) {
        if (auto* s = dynamic_cast<Sprite*>(c)) out.push_back(s);
        if (dynamic_cast<SpriteBatchNode*>(c))
            for (Node* g : c->getChildren())
                if (auto* s = dynamic_cast<Sprite*>(g)) out.push_back(s);
    }
    return out;
}

using RichTextTest = menutest::MenuTest;

// Each case parses into a new label, because an accepted tag would carry over into the next parse.
// Only the last character's style is checked, since that one has every tag of the text before it.
TEST_F(RichTextTest, MarkupChangesTheCharactersThatFollowAndInvalidTagsShowAsText) {
    struct Case {
        const char* text;
        std::vector<std::string> chars;
        Color3B color;   // of the last character
        int fontSize;    // of the last character
        int strokeSize;  // of the last character
    };
    const std::string rep = pagetext::kReplacement;
    // A tag counts only when all of it is valid. In "[c zz]A" the value is no colour, so the tag's
    // six characters become text and A keeps the default colour, seven characters in all. "[s 3x]"
    // likewise does not set size 3.
    const Case cases[] = {
        {"[c 0xff0000]A", {"A"}, Color3B(255, 0, 0), 20, 1},
        {"[c 2f2f2f]A", {"A"}, Color3B(0x2f, 0x2f, 0x2f), 20, 1},
        {"[c zz]A", {"[", "c", " ", "z", "z", "]", "A"}, kDefaultText, 20, 1},
        {"[x 1]", {"[", "x", " ", "1", "]"}, kDefaultText, 20, 1},
        {"[s]", {"[", "s", "]"}, kDefaultText, 20, 1},
        {"[s 30]A", {"A"}, kDefaultText, 30, 1},
        {"[s 3x]A", {"[", "s", " ", "3", "x", "]", "A"}, kDefaultText, 20, 1},
        {"[m 0]A[m 2]B", {"A", "B"}, kDefaultText, 20, 2},
        {"[c 0xff0000", {"[", "c", " ", "0", "x", "f", "f", "0", "0", "0", "0"}, kDefaultText, 20, 1}, // no "]"
        {"[cx0xff0000]A", {"[", "c", "x", "0", "x", "f", "f", "0", "0", "0", "0", "]", "A"}, kDefaultText, 20, 1},
        {"能[c 0xffd201]打", {"能", "打"}, Color3B(0xff, 0xd2, 0x01), 20, 1},
        // A byte that starts no character is one replacement character; the text goes on.
        {"A\xff" "B", {"A", rep, "B"}, kDefaultText, 20, 1},
        {"\x80\xbf中", {rep, rep, "中"}, kDefaultText, 20, 1},
        {"\xe4\xb8", {rep, rep}, kDefaultText, 20, 1}, // cut short
        {"\xe4" "AB", {rep, "A", "B"}, kDefaultText, 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PageText* t = PageText::create();
        t->parse(c.text);
        EXPECT_EQ(textsOf(t), c.chars);
        // Guards the call to back() below, which needs at least one character.
        ASSERT_FALSE(t->getChars().empty());
        const PageChar& last = t->getChars().back();
        EXPECT_EQ(last.kind, PageChar::TEXT);
        EXPECT_EQ(last.color, c.color);
        // No case has a [b] tag, so the outline colour must stay at its default even where [c]
        // changes the text colour.
        EXPECT_EQ(last.strokeColor, kDefaultStroke);
        EXPECT_EQ(last.fontSize, c.fontSize);
        EXPECT_EQ(last.strokeSize, c.strokeSize);
        for (const PageChar& ch : t->getChars()) EXPECT_GT(ch.size.width, 0) << "every character has a glyph";
    }
}

TEST_F(RichTextTest, TagsStayChangedForLaterParsesAndPicturesAreCharacters) {
    PageText* t = PageText::create();
    t->parse("[s 30][b 0x2f2f2f][f fonts/YAFont.ttf]A");
    // The second parse replaces the characters of the first but keeps its size, outline colour and
    // font. That leaves three characters: B at index 0 and the two pictures, the missing one
    // included.
    t->parse("B[i tu_huoban.png][i no_such.png]");
    ASSERT_EQ(t->getChars().size(), 3u);
    const PageChar& b = t->getChars()[0];
    EXPECT_EQ(b.fontSize, 30);
    EXPECT_EQ(b.strokeColor, Color3B(0x2f, 0x2f, 0x2f));
    EXPECT_EQ(b.fontName, "fonts/YAFont.ttf");
    const PageChar& picture = t->getChars()[1];
    EXPECT_EQ(picture.kind, PageChar::PICTURE);
    EXPECT_EQ(picture.text, "tu_huoban.png");
    // A picture takes no outline, although the label's outline width is still the default 1 here.
    EXPECT_EQ(picture.strokeSize, 0);
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("tu_huoban.png");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(picture.size.width, frame->getOriginalSize().width);
    EXPECT_EQ(picture.size.height, frame->getOriginalSize().height);
    EXPECT_EQ(t->getChars()[2].size.width, 0) << "a missing picture has no size";
    // Four characters are parsed: X, the line feed, Y and the picture. The line feed gets no node,
    // which leaves three.
    std::vector<Node*> sprites = t->parseToSprites("X\nY[i tu_huoban.png]");
    EXPECT_EQ(sprites.size(), 3u) << "one node per character that is not a line feed";
}

// Checks breaking from both sides: no line runs past the width, and no line ends earlier than it
// had to.
TEST_F(RichTextTest, LinesBreakAtTheWidthButNeverBeforeALinesFirstCharacter) {
    const std::string sentence = "利用精灵球[c 0xffd201][b 0x2f2f2f]克制BOSS属性[c 0x334E79][b 0xafcbf8]"
                                 "可以打出暴击，如果精灵球属性被克，则威力大减。";
    PageText* t = PageText::create();
    t->setWidth(470);
    // The sentence is doubled so that it cannot fit on one line at width 470.
    t->parse("[s 22]" + sentence + sentence);
    const auto& lines = t->getLines();
    ASSERT_GE(lines.size(), 2u);
    float height = 0, widest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(lines[i].chars.empty());
        float before = 0; // width before the last character was added
        for (size_t k = 0; k + 1 < lines[i].chars.size(); ++k) {
            const PageChar* c = lines[i].chars[k];
            // A character advances by its width, a gap of 2 and its outline width, so a glyph 22
            // wide with outline 1 takes 25. The last character is added without gap or outline,
            // because only its glyph has to fit.
            before += c->size.width + 2 + c->strokeSize;
        }
        EXPECT_LE(before + lines[i].chars.back()->size.width, 470.0f);
        if (i + 1 < lines.size()) {
            // Broken only when it had to be: the next character would not fit, or it came along
            // with a punctuation mark that would not fit and may not begin a line.
            const auto& next = lines[i + 1].chars;
            // The line's width already includes the gap after its last character, so adding the
            // next glyph gives the space it would have needed.
            float wanted = lines[i].width + next.front()->size.width;
            if (next.size() > 1 && (next[1]->text == "，" || next[1]->text == "。"))
                wanted += 2 + next.front()->strokeSize + next[1]->size.width;
            EXPECT_GT(wanted, 470.0f) << "broken only when it had to be";
            EXPECT_NE(next.front()->text, "，");
            EXPECT_NE(next.front()->text, "。");
        }
        height += lines[i].height;
        widest = std::max(widest, lines[i].width);
    }
    // The label's box is the sum of the line heights by the widest line, not the width that was
    // set.
    EXPECT_FLOAT_EQ(t->getContentSize().height, height);
    EXPECT_FLOAT_EQ(t->getContentSize().width, widest);

    // A comma that would begin a line takes the character before it along.
    PageText* comma = PageText::create();
    // Outline 0 makes the advance exactly the glyph width plus 2, and the tag still holds for the
    // parse of the longer text below.
    comma->parse("[m 0]中");
    const float w = comma->getChars()[0].size.width + 2;
    // Room for three full-width characters and one unit more, so the comma in fourth place does
    // not fit. It may not begin a line, so 三 moves down with it and two characters stay above.
    comma->setWidth(3 * w + 1);
    comma->parse("一二三，四");
    ASSERT_EQ(comma->getLines().size(), 2u);
    EXPECT_EQ(comma->getLines()[0].chars.size(), 2u);
    EXPECT_EQ(comma->getLines()[1].chars.front()->text, "三");
    EXPECT_FLOAT_EQ(comma->getLines()[0].width, 2 * w);

    // A character wider than the width stands on a line of its own, with no empty line before it.
    PageText* wide = PageText::create();
    wide->setWidth(30);
    wide->parse("[s 60]中国");
    // Both glyphs are wider than 30. Breaking before the first one as well would leave an empty
    // line and give more than two.
    ASSERT_EQ(wide->getLines().size(), 2u);
    EXPECT_EQ(wide->getLines()[0].chars.size(), 1u);
    EXPECT_EQ(wide->getLines()[1].chars.size(), 1u);
}

TEST_F(RichTextTest, TwoLineFeedsGiveTwoEmptyLinesOfTheStartHeight) {
    PageText* t = PageText::create();
    t->parse("\n\n");
    // An empty line is as high as the default size 20 divided by the global scale, plus 2; at
    // scale 1 that is 22.
    const float start = 20 / PageText::getAutoScale() + 2;
    // A line feed closes its line, and nothing after the last one opens a third.
    ASSERT_EQ(t->getLines().size(), 2u);
    for (const PageLine& l : t->getLines()) {
        EXPECT_TRUE(l.chars.empty());
        EXPECT_FLOAT_EQ(l.height, start);
    }
    EXPECT_FLOAT_EQ(t->getContentSize().height, 2 * start);
    EXPECT_FLOAT_EQ(t->getContentSize().width, 0);
    EXPECT_TRUE(t->parseToSprites("\n\n").empty());
}

TEST_F(RichTextTest, AnOutlineDrawsTwelveShiftedCopiesUnderTheGlyph) {
    PageText* t = PageText::create();
    t->parse("[m 0]A[m 2][b 0x2f2f2f][c 0xffd201]A");
    ASSERT_EQ(t->getChars().size(), 2u);
    // The reference keeps the node alive while the raw sprite pointers taken from it are in use.
    RefPtr<Node> plain(PageText::drawChar(t->getChars()[0]));
    RefPtr<Node> outlined(PageText::drawChar(t->getChars()[1]));
    std::vector<Sprite*> one = copiesOf(plain.get());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->getColor(), kDefaultText);
    std::vector<Sprite*> copies = copiesOf(outlined.get());
    // Twelve outline copies and the glyph itself.
    ASSERT_EQ(copies.size(), 13u);
    const Vec2 glyph = copies.back()->getPosition();
    EXPECT_EQ(copies.back()->getColor(), Color3B(0xff, 0xd2, 0x01)) << "the glyph on top";
    // The glyph is raised by twice the outline width, here 2 x 2.
    EXPECT_EQ(glyph, Vec2(0, 4));
    float farthest = 0;
    for (size_t i = 0; i + 1 < copies.size(); ++i) {
        EXPECT_EQ(copies[i]->getColor(), Color3B(0x2f, 0x2f, 0x2f));
        const Vec2 d = copies[i]->getPosition() - glyph;
        farthest = std::max({farthest, std::abs(d.x), std::abs(d.y)});
    }
    // The largest shift on either axis is twice the outline width, so no copy lies farther out
    // than 4.
    EXPECT_FLOAT_EQ(farthest, 4);
    // The line makes room for the outline: 3 x width above the glyph's height.
    EXPECT_FLOAT_EQ(t->getLines()[0].height, 6 + t->getChars()[1].size.height + 2);
}

TEST_F(RichTextTest, LinesAlignAndTheGlyphCacheIsShared) {
    const char* text = "一二三四五六七八\n一二";
    const int aligns[] = {0, 1, 2};
    for (int a : aligns) {
        SCOPED_TRACE(a);
        PageText* t = PageText::create();
        t->setHAlignment(a);
        t->parse(text);
        RefPtr<Node> picture(t->getRanderNode());
        // Eight characters and two; the line feed has no node. Index 8 is therefore the first
        // character of the second line.
        ASSERT_EQ(picture->getChildrenCount(), 10u);
        const float full = t->getContentSize().width;
        const float second = t->getLines()[1].width;
        // 0 is left, 1 centre and 2 right. With a full width of 200 and a second line of 50, the
        // line starts at 0, 75 or 150.
        const float expectX = a == 0 ? 0 : a == 1 ? (full - second) / 2 : full - second;
        Node* firstOfSecond = picture->getChildren()[8];
        EXPECT_FLOAT_EQ(firstOfSecond->getPositionX(), expectX + 1) << "after its outline width";
        // Lines are stacked upwards from the bottom: the last one stands at 0 and the first is
        // raised by the height of the second.
        EXPECT_FLOAT_EQ(firstOfSecond->getPositionY(), 0);
        EXPECT_FLOAT_EQ(picture->getChildren()[0]->getPositionY(), t->getLines()[1].height);
    }
    const size_t cached = PageText::glyphCacheSize();
    PageText* again = PageText::create();
    again->parse(text);
    // Parsing alone measures glyphs through the shared cache, so a new label with the same text
    // must leave its size unchanged.
    EXPECT_EQ(PageText::glyphCacheSize(), cached) << "a second label renders no glyph again";
}

TEST_F(RichTextTest, AMarkedUpTutorialTextIsDrawn) {
    Scene* s = Director::getInstance()->getRunningScene();
    // The paper is opaque and far from all three counted colours, so the background cannot add to
    // the counts.
    LayerColor* paper = LayerColor::create(Color4B(255, 248, 230, 255), 640, 960);
    s->addChild(paper);
    PageText* t = PageText::create();
    t->setWidth(470);
    t->setHAlignment(1);
    t->parse("[s 22][c 0xffd201][b 0x2f2f2f]精灵球技能[c 0x334E79][b 0xafcbf8]已被激活，此技能不但杀伤力惊人，还可利用"
             "[c 0xffd201][b 0x2f2f2f]属性相克[c 0x334E79][b 0xafcbf8]对付BOSS，还等啥，点击触发吧！");
    t->setPosition(Vec2(85, 400));
    s->addChild(t);
    // The frame has to be drawn before its pixels can be read back.
    Director::getInstance()->drawFrame(false);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(Director::getInstance()->getRenderer()->readPixels(px, w, h));
    fs::create_directories(VK_ARTIFACTS);
    ASSERT_TRUE(Director::getInstance()->getRenderer()->saveScreenshot(std::string(VK_ARTIFACTS) + "/richtext.png"));
    // The pixel loop uses design coordinates as pixel indices, which needs one pixel per design
    // unit.
    ASSERT_EQ(w, 640);
    // Gold glyphs, navy glyphs and their pale outline all show inside the text's box.
    int gold = 0, navy = 0, pale = 0;
    const Size size = t->getContentSize();
    for (int y = 400; y < 400 + int(size.height); ++y)
        for (int x = 85; x < 85 + int(size.width); ++x) {
            // Rows are stored from the top while design y grows upwards, hence the flip; each
            // pixel has 4 bytes. With h = 960, y = 400 reads row 559.
            const uint8_t* p = &px[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4];
            // The tolerance takes in slightly blended pixels, yet the three colours lie too far
            // apart for one pixel to count twice.
            auto near = [&](int r, int g, int b) { return std::abs(p[0] - r) < 30 && std::abs(p[1] - g) < 30 && std::abs(p[2] - b) < 30; };
            gold += near(0xff, 0xd2, 0x01);
            navy += near(0x33, 0x4e, 0x79);
            pale += near(0xaf, 0xcb, 0xf8);
        }
    EXPECT_GT(gold, 100);
    EXPECT_GT(navy, 500);
    EXPECT_GT(pale, 500);
    // The drawn text hangs below the label's other children, at z-order -1.
    EXPECT_EQ(t->getChildByTag(PageText::kRenderTag)->getLocalZOrder(), -1);
    EXPECT_GE(t->getLines().size(), 2u);
}

// Last: the global scale cannot be set back.
TEST_F(RichTextTest, TheGlobalScaleOnlyGrowsAndDividesSizes) {
    PageText* t = PageText::create();
    t->parse("[m 0]A");
    const float before = PageText::getAutoScale();
    const Size sizeBefore = t->getChars()[0].size;
    PageText::setAutoScale(0.5f);
    EXPECT_FLOAT_EQ(PageText::getAutoScale(), before) << "values up to 1 are ignored";
    PageText::setAutoScale(before * 2);
    t->parse("[m 0]A\n");
    EXPECT_FLOAT_EQ(t->getChars()[0].size.width, sizeBefore.width / 2);
    // A line feed's height has a fixed 2 that is not scaled: at a scale of 2 it is 20 / 2 + 2 =
    // 12. A glyph's width has no such part and halves exactly.
    EXPECT_FLOAT_EQ(t->getChars()[1].size.height, 20 / (before * 2) + 2);
    RefPtr<Node> glyph(PageText::drawChar(t->getChars()[0]));
    // The glyph sprite is shrunk by the same factor, so the picture matches the measured size.
    EXPECT_FLOAT_EQ(copiesOf(glyph.get())[0]->getScale(), 1 / (before * 2));
}

} // namespace
