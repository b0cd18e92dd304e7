#include "controls/FocusLook.h"

#include <cmath>

#include "engine/render/DrawNode.h"

namespace {

// The UI's colours: gold (#f7db46) on deep navy (#022d67).
constexpr eng::Color4F kGold(0xf7 / 255.0f, 0xdb / 255.0f, 0x46 / 255.0f, 1);
constexpr eng::Color4F kNavy(0x02 / 255.0f, 0x2d / 255.0f, 0x67 / 255.0f, 0.9f);
constexpr float kMargin = 6;      // points outside the button
constexpr float kRim = 7, kLine = 4.5f; // half widths of the rim and the gold line
constexpr float kBreath = 2.5f;   // how far the frame swells, points
constexpr float kPeriodFrames = 54;

void frame(eng::DrawNode* n, float x0, float y0, float x1, float y1, float halfWidth, const eng::Color4F& c) {
    // Segments with round ends meet in rounded corners.
    n->drawSegment({x0, y0}, {x1, y0}, halfWidth, c);
    n->drawSegment({x1, y0}, {x1, y1}, halfWidth, c);
    n->drawSegment({x1, y1}, {x0, y1}, halfWidth, c);
    n->drawSegment({x0, y1}, {x0, y0}, halfWidth, c);
}

} // namespace

void paintFocusMark(eng::DrawNode* mark, const eng::Rect& box, int frameNo) {
    const float phase = float(frameNo) / kPeriodFrames * 6.2831853f;
    const float grow = kMargin + kBreath * (0.5f + 0.5f * std::sin(phase));
    const float x0 = box.getMinX() - grow, y0 = box.getMinY() - grow;
    const float x1 = box.getMaxX() + grow, y1 = box.getMaxY() + grow;
    frame(mark, x0, y0, x1, y1, kRim, kNavy);
    eng::Color4F gold = kGold;
    gold.a = 0.85f + 0.15f * std::sin(phase);
    frame(mark, x0, y0, x1, y1, kLine, gold);
    // A thin light edge inside the gold for a little shine.
    frame(mark, x0 + 2, y0 + 2, x1 - 2, y1 - 2, 0.6f, eng::Color4F(1, 1, 0.9f, 0.7f));
}
