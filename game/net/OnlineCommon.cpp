#include "net/OnlineCommon.h"

#include "engine/actions/Actions.h"
#include "engine/core/Node.h"

using namespace eng;

namespace online {

namespace {
constexpr int kMoveTag = 9021;
}

void moveCard(Node* card, float restY, float lift, float seconds, bool up) {
    if (!card) return;
    const float y = up ? restY + lift : restY;
    card->stopActionByTag(kMoveTag);
    if (card->getPositionY() == y) return;
    Action* move = MoveTo::create(seconds, Vec2(card->getPositionX(), y));
    move->setTag(kMoveTag);
    card->runAction(move);
}

} // namespace online
