/*
 * Puts owned partners into the profile and drives the menu pages that show them: opening a page,
 * gathering prompt texts, and finding and confirming the dialog board. The widget lookups give
 * null for what is absent or hidden, and textOf turns null into an empty string, so a test can
 * nest them in one expectation and get a failed comparison instead of a crash.
 */
#include "PartnerFixture.h"

#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/PetData.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "ui/BaseUI.h"
#include "ui/UIBoardLayer.h"
#include "ui/Util.h"

namespace partnertest {

using namespace eng;

PET_DATA* PartnerTest::own(int kind, int level) {
    auto* pets = GameDataManger::getInstance()->getData<PetData>("PetData");
    PET_DATA* pet = pets ? pets->createPetData(level, kind, 0) : nullptr;
    EXPECT_NE(pet, nullptr) << "partner " << kind << " at level " << level;
    if (!pet) return nullptr;
    std::vector<int> known = data->getHavePetID();
    // A kind is recorded once however many partners of it are owned, so repeated calls leave no
    // duplicates among the known kinds.
    if (std::find(known.begin(), known.end(), kind) == known.end()) data->addIDforHavePet(kind);
    data->addPet(pet);
    return pet;
}

Node* PartnerTest::openPage(int id) {
    openMenus(id);
    EXPECT_TRUE(waitClickable(id)) << "page " << id;
    return page(id);
}

// Looks after every single step, so a prompt that comes and goes within the span is still caught.
// Only labels exactly two levels below the scene count; the set merges equal texts.
std::set<std::string> PartnerTest::promptsDuring(int frames) {
    std::set<std::string> seen;
    for (int i = 0; i < frames; ++i) {
        step(1);
        for (Node* frame : scene()->getChildren())
            for (Node* c : frame->getChildren())
                if (auto* l = dynamic_cast<Label*>(c)) seen.insert(l->getString());
    }
    return seen;
}

UIBoardLayer* PartnerTest::board() const {
    return dynamic_cast<UIBoardLayer*>(scene()->getChildByTag(Util::kBoardTag));
}

void PartnerTest::confirmBoard() {
    UIBoardLayer* b = board();
    ASSERT_NE(b, nullptr);
    step(30);
    Node* ok = find(b, "btn_queding");
    // The confirm button has one of two names, depending on the board's layout.
    if (!ok) ok = find(b, "btn_queding_5");
    tap(ok);
}

Node* PartnerTest::at(Node* p, const std::string& path) const {
    auto* ui = dynamic_cast<BaseUI*>(p);
    Node* n = ui ? ui::findChildByPath(ui->getUI(), path) : nullptr;
    // Only the widget's own visible flag is tested, not those of its parents.
    return n && n->isVisible() ? n : nullptr;
}

std::string PartnerTest::textOf(Node* n) {
    auto* t = dynamic_cast<ui::Text*>(n);
    return t ? t->getString() : std::string();
}

} // namespace partnertest
