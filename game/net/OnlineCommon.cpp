/*
 * Shared steps of the online pages: sliding the card for the keyboard, leaving on a backing tap,
 * and screening an answer before its handler reads it.
 */
#include "net/OnlineCommon.h"

#include "engine/actions/Actions.h"
#include "engine/core/Node.h"
#include "engine/ui/Text.h"
#include "platform/HttpClient.h"
#include "ui/Util.h"

using namespace eng;

namespace online {

namespace {
constexpr int kMoveTag = 9021;
}

void moveCard(Node* card, float restY, float lift, float seconds, bool up) {
    if (!card) return;
    const float y = up ? restY + lift : restY;
    // Stopped before the heights are compared, so a card caught halfway starts again from where it
    // is and two moves do not compete.
    card->stopActionByTag(kMoveTag);
    if (card->getPositionY() == y) return;
    Action* move = MoveTo::create(seconds, Vec2(card->getPositionX(), y));
    move->setTag(kMoveTag);
    card->runAction(move);
}

void backingTapped(Node* page, ui::TextField* field) {
    if (field && field->isAttachedWithIME()) {
        field->closeIME();
        return;
    }
    if (field && !field->getString().empty()) return;
    // Removal may drop the page's last parent reference; `keep` holds it until this function
    // returns.
    RefPtr<Node> keep(page);
    page->removeFromParent();
}

bool answerArrived(const Node* page, const platform::HttpResponse& response) {
    // Comes before the isRunning test, so a page that left early still takes its overlay down.
    Util::removeLoading();
    if (!page->isRunning()) return false; // the page left before its answer
    if (!response.succeeded) {
        Util::showPrompt(kNetworkError);
        return false;
    }
    return true;
}

} // namespace online
