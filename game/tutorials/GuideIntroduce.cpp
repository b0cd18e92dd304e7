/*
 * Explains one of two buttons in a dialog that highlights it. kind_ picks the text and target in
 * start and the flag to clear in dosth, which saves before it dismisses.
 */
#include "tutorials/GuideIntroduce.h"

#include "data/BaseGameData.h"

using namespace guidetarget;

namespace {
constexpr const char* kBombText = "终极武器可以秒杀敌人，清光子弹。关键时刻保护菊花。";
constexpr const char* kSupplyText = "终极武器可以在这里补给，还可以一键满血哟~";
} // namespace

GuideIntroduce* GuideIntroduce::create(int kind, int, int) {
    auto* g = new GuideIntroduce();
    g->kind_ = kind;
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    g->setName("GuideIntroduce"); // how scripts and tests tell the tutorials apart
    return g;
}

void GuideIntroduce::start() {
    // Any kind other than SUPPLY counts as the bomb; dosth makes the same choice, so text and flag
    // stay matched.
    if (kind_ == SUPPLY) dialogStep(kSupplyText, PAUSE_SUPPLY);
    else dialogStep(kBombText, HUD_BOMB);
}

void GuideIntroduce::dosth() {
    if (done_) return;
    done_ = true;
    BaseGameData* data = BaseGameData::getInstance();
    if (kind_ == SUPPLY) data->setGuideItem(false);
    else data->setGuideBoom(false);
    data->SaveData();
    dismiss();
}
