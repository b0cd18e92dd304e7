/*
 * Plays the end-of-segment board as a chain of timed actions. The first half fills in the numbers,
 * hides the stars and queues the pop-up, whose last step starts the second half; that lands the
 * stars one after another and queues the closing shrink. The caller's callback is handed along the
 * chain and runs as its very last step, so it depends on the board's actions playing to their end.
 */
#include "battle/EvaluationBoard.h"

#include <string>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "ui/Util.h"

using namespace eng;

namespace {

constexpr float kStarDelay = 0.3f;
constexpr float kStarStartScale = 10;
constexpr float kShowAfter = 1.5f;

void setAtlas(Node* board, const char* name, int value) {
    if (auto* atlas = dynamic_cast<ui::TextAtlas*>(ui::findDescendantByName(board, name))) atlas->setString(std::to_string(value));
    else log("EvaluationBoard: the layout has no number \"%s\"", name);
}

Node* star(Node* board, int i) { return ui::findDescendantByName(board, "img_xing" + std::to_string(i)); }

int praiseVoice(int stars) { return stars >= 3 ? sfx::kExcellent : stars == 2 ? sfx::kGreat : sfx::kGood; }

// One star lands: it appears huge and settles; the board bumps as it hits.
void landStar(Node* board, Node* s, float delay) {
    RefPtr<Node> keep(s);
    s->runAction(Sequence::create(DelayTime::create(delay), CallFunc::create([s] {
                                      s->setScale(kStarStartScale);
                                      s->setVisible(true);
                                  }),
                                  ScaleTo::create(0.2f, 0.6f), ScaleTo::create(0.1f, 1.0f), ScaleTo::create(0.1f, 0.8f)));
    // The extra 0.2 s is the time the star takes to shrink from its huge scale, so the bump meets
    // the landing: the third star starts at 0.6 s and the board jumps at 0.8 s.
    board->runAction(Sequence::create(DelayTime::create(delay + 0.2f), CallFunc::create([board] { board->setScale(0.9f); }),
                                      ScaleTo::create(0.1f, 1.1f), ScaleTo::create(0.1f, 1.0f)));
}

} // namespace

Node* EvaluationBoard::create(int segment, int stars, int score, std::function<void()> done) {
    Node* board = CSLoader::createNode(kLayout);
    if (!board) {
        log("EvaluationBoard: no layout %s", kLayout);
        return nullptr;
    }
    board->setPosition(Vec2(kX, kY) + Util::getOffset());
    board->setScale(0);
    setAtlas(board, "atl_tongguanshu", segment);
    setAtlas(board, "atl_jifen", score);
    // Stars that are not earned are never shown again, as only landStar makes one visible.
    for (int i = 1; i <= 3; ++i)
        if (Node* s = star(board, i)) s->setVisible(false);
    board->runAction(Sequence::create(DelayTime::create(2.0f), ScaleTo::create(0.3f, 1.2f), ScaleTo::create(0.1f, 1.0f),
                                      CallFunc::create([board, stars, done] { showStars(board, stars, done); })));
    return board;
}

void EvaluationBoard::showStars(Node* board, int stars, std::function<void()> done) {
    if (!board) return;
    if (stars >= 1) SoundManager::getInstance()->playEffect(praiseVoice(stars), false);
    for (int i = 1; i <= std::min(stars, 3); ++i)
        if (Node* s = star(board, i)) landStar(board, s, kStarDelay * float(i - 1));
    // Counted from the start of this call, not from the last star. The third star and its bump end
    // at 1.0 s, so the shrink at 1.5 s does not compete with them for the board's scale.
    board->runAction(Sequence::create(DelayTime::create(kShowAfter), ScaleTo::create(0.2f, 0.0f),
                                      CallFunc::create([board, done] {
                                          // Holds the board until the callback has run, since
                                          // leaving the parent may drop the last other reference.
                                          RefPtr<Node> keep(board);
                                          board->removeFromParent();
                                          if (done) done();
                                      })));
}
