// The partner pages as a player uses them: the selection page's slots and showcases, the owned
// partners' pages and deployment into a side, the bag's places and its sale, the handbook, and
// the property page's upgrades, sale guard, rest and deployment with the swap.
#include <gtest/gtest.h>

#include <set>

#include "PartnerFixture.h"
#include "actors/Bullet.h"
#include "data/BaseGameData.h"
#include "data/PetData.h"
#include "engine/core/Director.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ScrollView.h"
#include "screens/SinglePack.h"
#include "screens/UIHandBookLayer.h"
#include "screens/UIHasPartnerLayer.h"
#include "screens/UIPartnerBagLayer.h"
#include "screens/UIPartnerChooseLayer.h"
#include "screens/UIPartnerPropertyLayer.h"
#include "screens/UIRechargeLayer.h"
#include "screens/UIPlane.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"
#include "ui/UIBoardLayer.h"

using namespace eng;
using partnertest::PartnerTest;

namespace {

// Kinds with their sale prices at level 1: 100 (one star), 300 (two), 800 (three).
constexpr int kOneStar = 20101, kTwoStar = 20201, kThreeStar = 20301, kFourStar = 20401;

} // namespace

class PagesTest : public PartnerTest {
protected:
    UIPartnerPropertyLayer* openProperty(PET_DATA* pet, int caller) {
        if (root) root->removeFromParent();
        openPage(caller == UIPartnerPropertyLayer::FROM_BAG ? screen::kPartnerBag : screen::kPartnerChoose);
        UIPartnerPropertyLayer* p = UIPartnerPropertyLayer::creat(pet->onlyid, caller);
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        p->setTag(screen::kPartnerProperty);
        BaseUIFactory::ChangeLayer(caller == UIPartnerPropertyLayer::FROM_BAG ? screen::kPartnerBag : screen::kPartnerChoose,
                                   p);
        EXPECT_TRUE(waitClickable(screen::kPartnerProperty));
        return p;
    }
};

// A filled slot shows its partner with a showcase of it at its level; the cancel button empties
// the slot and takes the showcase away; an empty slot leads to the owned list for its side.
TEST_F(PagesTest, SelectionSlotsShowTheirPartnersAndChooseIntoTheirSide) {
    PET_DATA* cat = own(20104, 3);
    data->addLeft(cat);
    Node* p = openPage(screen::kPartnerChoose);
    auto* choose = dynamic_cast<UIPartnerChooseLayer*>(p);
    ASSERT_NE(choose, nullptr);
    auto* showcase = dynamic_cast<UIPlane*>(choose->getShowcase(UIPartnerChooseLayer::LEFT));
    ASSERT_NE(showcase, nullptr);
    EXPECT_EQ(showcase->getType(), UIPlane::PARTNER);
    EXPECT_EQ(textOf(at(p, "img_banleft/img_dengji1/lab_dengji1")), "Lv.3");
    EXPECT_EQ(textOf(at(p, "img_banleft/lab_gongjili1")), std::to_string(cat->base.attack));
    EXPECT_EQ(choose->getShowcase(UIPartnerChooseLayer::RIGHT), nullptr);
    EXPECT_EQ(at(p, "img_banright/img_huoban2"), nullptr) << "an empty slot shows no picture";
    EXPECT_NE(choose->getChildByTag(UIPartnerChooseLayer::kHeroineTag), nullptr);

    tap(at(p, "img_banleft/btn_quxia1"));
    EXPECT_EQ(data->getLeftPet(), nullptr);
    EXPECT_EQ(choose->getShowcase(UIPartnerChooseLayer::LEFT), nullptr);
    EXPECT_NE(at(p, "img_banleft/btn_xuanzehuoban1"), nullptr);

    tap(at(p, "img_banright/btn_xuanzehuoban2"));
    ASSERT_TRUE(waitClickable(screen::kHasPartner));
    UIHasPartnerLayer* list = UIHasPartnerLayer::getInstance();
    EXPECT_EQ(list->getSide(), UIHasPartnerLayer::RIGHT);
    ASSERT_EQ(list->getListed().size(), 1u);
    tap(find(list, "btn_chuzhan"));
    EXPECT_EQ(data->getRightPet(), cat) << "deployed into the side the slot asked for";
    EXPECT_EQ(data->getLeftPet(), nullptr);
    EXPECT_TRUE(waitClickable(screen::kPartnerChoose));
}

// The showcase's shots are harmless and vanish once they climb past its kill height.
TEST_F(PagesTest, ShowcaseShotsStopAtTheirHeight) {
    openPage(screen::kPartnerChoose);
    UIPlane* plane = UIPlane::createWithIDLevel(kFourStar, 1, UIPlane::PARTNER, false);
    ASSERT_NE(plane, nullptr);
    plane->setPosition(Vec2(320, 300));
    plane->setHight(120);
    page(screen::kPartnerChoose)->addChild(plane);
    int fired = 0;
    for (int i = 0; i < 300; ++i) {
        step(1);
        for (Bullet* b : plane->getAllBullet()) {
            EXPECT_LE(b->getPositionY(), 300 + 120 + 30) << "frame " << i;
            EXPECT_EQ(b->getDamage(), 1);
        }
        fired = std::max(fired, int(plane->getAllBullet().size()));
    }
    EXPECT_GT(fired, 0);
    EXPECT_EQ(UIPlane::createWithIDLevel(kFourStar, 99, UIPlane::PARTNER, false), nullptr) << "no such level";
}

// A heroine's showcase fires her level's lines for three seconds, then those of her highest level
// with the full-power animation, and so on; a plain preview keeps to its own lines.
TEST_F(PagesTest, HeroineShowcaseAlternatesWithHerHighestLevel) {
    openPage(screen::kPartnerChoose);
    for (bool showcase : {true, false}) {
        SCOPED_TRACE(showcase);
        UIPlane* plane = UIPlane::createWithIDLevel(10001, 1, UIPlane::HEROINE, showcase);
        ASSERT_NE(plane, nullptr);
        plane->setPosition(Vec2(320, 200));
        plane->setHight(600);
        page(screen::kPartnerChoose)->addChild(plane);
        std::set<int> low, high;
        bool fullPowerShown = false;
        for (int f = 1; f <= UIPlane::kPhaseFrames; ++f) {
            const size_t before = plane->getAllBullet().size();
            step(1);
            EXPECT_EQ(plane->inHighPhase(), showcase && f % UIPlane::kPhaseFrames > UIPlane::kPhaseFrames / 2) << f;
            for (size_t i = before; i < plane->getAllBullet().size(); ++i)
                if (plane->getAllBullet().at(i)->getCommand())
                    (plane->inHighPhase() ? high : low).insert(plane->getAllBullet().at(i)->getBulletdata()->id);
            if (plane->getFullPowerNode() && plane->getFullPowerNode()->isVisible()) fullPowerShown = true;
        }
        const std::set<int> levelOne{61101}, highest{61102, 61103, 61104}, none;
        EXPECT_EQ(low, levelOne) << "level 1 fires its one line";
        EXPECT_EQ(high, showcase ? highest : none);
        EXPECT_EQ(fullPowerShown, showcase);
        plane->removeFromParent();
    }
}

// The owned list leaves out the deployed partners: ten free ones fill one page and one more.
TEST_F(PagesTest, OwnedListPagesHoldNine) {
    data->addLeft(own(kOneStar));
    data->addRight(own(kOneStar));
    for (int i = 0; i < 10; ++i) own(kTwoStar);
    openPage(screen::kHasPartner);
    UIHasPartnerLayer* list = UIHasPartnerLayer::getInstance();
    EXPECT_EQ(list->getListed().size(), 10u);
    ui::PageView* view = list->getPageView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->getPages().size(), 2u);
    EXPECT_EQ(view->getPage(0)->getChildrenCount(), 9u);
    EXPECT_EQ(view->getPage(1)->getChildrenCount(), 1u);
    EXPECT_NE(view->getPage(1)->getChildByTag(1), nullptr) << "item tags run 1 to 9 on a page";
    // A partner bought meanwhile shows at once.
    own(kThreeStar);
    EXPECT_EQ(list->getListed().size(), 11u);
}

// The bag: deployed partners first, 54 places over six pages; a 56th partner is owned but not
// shown. Sale ticks add up and untick, deployed partners cannot be ticked, and the sale removes
// the ticked partners and pays their total.
TEST_F(PagesTest, BagShowsFiftyFourAndSellsWhatIsTicked) {
    std::vector<PET_DATA*> free;
    free.push_back(own(kOneStar));   // 100
    free.push_back(own(kTwoStar));   // 300
    free.push_back(own(kThreeStar)); // 800
    PET_DATA* right = own(kOneStar);
    PET_DATA* left = own(kOneStar);
    data->addLeft(left);
    data->addRight(right);
    openPage(screen::kPartnerBag);
    UIPartnerBagLayer* bag = UIPartnerBagLayer::getInstance();
    std::vector<PET_DATA*> shown = bag->getShown();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0], left);
    EXPECT_EQ(shown[1], right);
    EXPECT_EQ(shown[2], free[0]);
    EXPECT_EQ(bag->getPageView()->getPages().size(), size_t(UIPartnerBagLayer::kPages));

    tap(find(bag, "btn_zhujiemian"));
    ASSERT_TRUE(bag->isSellMode());
    EXPECT_FALSE(bag->itemOf(left)->part("img_ban")->isVisible()) << "a deployed partner has no sale box";
    EXPECT_TRUE(bag->itemOf(left)->part("tab_gongjili2")->isVisible()) << "it shows where it flies instead";
    struct Step {
        PET_DATA* pet;
        int count, total;
    };
    for (Step s : {Step{free[0], 1, 100}, Step{free[1], 2, 400}, Step{free[2], 3, 1200}, Step{free[1], 2, 900}}) {
        tap(bag->itemOf(s.pet)->getCheckBox());
        EXPECT_EQ(bag->getSelectedCount(), s.count);
        EXPECT_EQ(bag->getSelectedTotal(), s.total);
        EXPECT_EQ(textOf(at(bag, "img_chushouBG/lab_saleAllNum")), std::to_string(s.total));
    }
    data->setGoldNum(5);
    tap(at(bag, "img_chouqu/btn_chouqu"));
    ASSERT_NE(board(), nullptr);
    EXPECT_EQ(board()->getText(), "您一共要出售2只宠物，共计900金币，您确定要出售这些宠物吗？");
    confirmBoard();
    EXPECT_EQ(data->getGoldNum(), 905);
    EXPECT_EQ(data->getAllPets().size(), 3u);
    EXPECT_EQ(data->getLeftPet(), left);
    EXPECT_EQ(data->getRightPet(), right);
    EXPECT_EQ(bag->getSelectedCount(), 0);
    EXPECT_EQ(bag->getShown().size(), 3u);

    for (int i = 0; i < 53; ++i) own(kOneStar);
    EXPECT_EQ(data->getAllPets().size(), 56u);
    EXPECT_EQ(bag->getShown().size(), size_t(UIPartnerBagLayer::kCapacity));
    EXPECT_EQ(textOf(at(bag, "tab_dangqian1")), "56");
}

// The handbook lists every kind; kinds never owned are grey and open their record.
TEST_F(PagesTest, HandbookGreysTheKindsNeverOwned) {
    own(kTwoStar);
    openPage(screen::kHandBook);
    UIHandBookLayer* book = UIHandBookLayer::getInstance();
    auto* pets = GameDataManger::getInstance()->getData<PetData>("PetData");
    ASSERT_EQ(book->getKinds().size(), pets->getAllPetBaseData().size());
    int grey = 0;
    for (ui::Layout* pageNode : book->getPageView()->getPages())
        for (Node* n : pageNode->getChildren())
            if (auto* item = dynamic_cast<SinglePack_handbook*>(n)) {
                EXPECT_EQ(item->isOwned(), item->getKind() == kTwoStar);
                EXPECT_EQ(item->getChildren().front()->getColor() == Color3B::WHITE, item->isOwned());
                grey += item->isOwned() ? 0 : 1;
            }
    EXPECT_EQ(grey, int(book->getKinds().size()) - 1);
    EXPECT_EQ(textOf(at(book, "tab_shouji")), "1/" + std::to_string(book->getKinds().size()));
}

// Upgrades: exactly the price levels up and leaves 0, one short opens the exchange page in gold
// mode, which comes back to this partner's page; at the highest level the badge shows and the
// upgrade buttons go.
TEST_F(PagesTest, UpgradeAtExactPriceAndTheHighestLevelBadge) {
    PET_DATA* pet = own(kOneStar, 8);
    const int price = pet->costNum;
    data->setGoldNum(price - 1);
    UIPartnerPropertyLayer* p = openProperty(pet, UIPartnerPropertyLayer::FROM_BAG);
    ASSERT_NE(p, nullptr);
    tap(at(p, "img_shengji/btn_jiage"));
    step(1);
    auto* exchange = dynamic_cast<UIRechargeLayer*>(page(screen::kRecharge));
    ASSERT_NE(exchange, nullptr) << "short of gold: the exchange page";
    EXPECT_TRUE(exchange->isGoldMode());
    EXPECT_EQ(pet->level, 8);
    EXPECT_EQ(data->getGoldNum(), price - 1);
    ASSERT_TRUE(waitClickable(screen::kRecharge));
    tap(find(exchange, "btn_close"));
    p = dynamic_cast<UIPartnerPropertyLayer*>(page(screen::kPartnerProperty));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getId(), pet->onlyid);
    EXPECT_EQ(p->getCaller(), UIPartnerPropertyLayer::FROM_BAG);
    ASSERT_TRUE(waitClickable(screen::kPartnerProperty));

    data->setGoldNum(price);
    tap(at(p, "img_shengji/btn_jiage"));
    EXPECT_EQ(pet->level, 9);
    EXPECT_EQ(data->getGoldNum(), 0);
    EXPECT_EQ(textOf(at(p, "tab_huobandengji1")), "9");
    EXPECT_EQ(textOf(at(p, "img_shengji/btn_jiage/tab_shuliang")), std::to_string(pet->costNum));

    data->setGoldNum(pet->costNum);
    tap(at(p, "img_shengji/btn_jiage"));
    EXPECT_EQ(pet->level, pet->base.maxLv);
    EXPECT_NE(at(p, "tab_max"), nullptr);
    EXPECT_EQ(at(p, "img_shengji"), nullptr);
    EXPECT_EQ(at(p, "img_yijianmanji"), nullptr);
    EXPECT_EQ(at(p, "tab_huobandengji1"), nullptr);
}

// The level and its "/maximum" read as one figure, "5/20" or "12/20", whatever the level's width.
TEST_F(PagesTest, TheMaximumLevelFollowsTheLevelWithoutAGap) {
    for (int level : {5, 12}) {
        SCOPED_TRACE(level);
        UIPartnerPropertyLayer* p = openProperty(own(kTwoStar, level), UIPartnerPropertyLayer::FROM_BAG);
        ASSERT_NE(p, nullptr);
        eng::Node* current = at(p, "tab_huobandengji1");
        eng::Node* maximum = at(p, "tab_huobandengji2");
        ASSERT_NE(current, nullptr);
        ASSERT_NE(maximum, nullptr);
        EXPECT_EQ(textOf(current), std::to_string(level));
        EXPECT_EQ(textOf(maximum), "/20");
        const float gap = maximum->getBoundingBox().getMinX() - current->getBoundingBox().getMaxX();
        EXPECT_GE(gap, 0.0f) << "the two overlap";
        EXPECT_LE(gap, 4.0f) << "a gap before the slash";
    }
}

// One-click max level costs what its board says, by star rank; a short balance prompts and
// changes nothing; the exact price reaches the highest level and leaves nothing.
TEST_F(PagesTest, OneClickMaxLevelTakesWhatItsBoardSays) {
    struct Case {
        int kind, stars, price;
    };
    for (Case c : {Case{kOneStar, 1, 10}, Case{kTwoStar, 2, 20}, Case{kThreeStar, 3, 30}, Case{kFourStar, 4, 40}}) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(UIPartnerPropertyLayer::maxLevelPrice(c.stars), c.price);
        EXPECT_EQ(UIPartnerPropertyLayer::maxLevelText(c.stars),
                  "您需要花费" + std::to_string(c.price) + "钻石购买一键满级功能，是否继续？");
    }
    EXPECT_EQ(UIPartnerPropertyLayer::maxLevelPrice(5), 0) << "no offer for a rank without a price";

    PET_DATA* pet = own(kThreeStar, 2);
    data->setDiamondNum(29);
    UIPartnerPropertyLayer* p = openProperty(pet, UIPartnerPropertyLayer::FROM_BAG);
    ASSERT_NE(p, nullptr);
    tap(at(p, "img_yijianmanji/btn_yijianmanji"));
    ASSERT_NE(board(), nullptr);
    EXPECT_EQ(board()->getText(), "您需要花费30钻石购买一键满级功能，是否继续？");
    confirmBoard();
    EXPECT_TRUE(hasPrompt("钱不够了，去充点儿吧！"));
    EXPECT_EQ(pet->level, 2);
    EXPECT_EQ(data->getDiamondNum(), 29);

    data->setDiamondNum(30);
    tap(at(p, "img_yijianmanji/btn_yijianmanji"));
    confirmBoard();
    EXPECT_EQ(pet->level, pet->base.maxLv);
    EXPECT_EQ(data->getDiamondNum(), 0);
    EXPECT_NE(at(p, "tab_max"), nullptr);
}

// A deployed partner cannot be sold; a free one is sold after its confirmation, paid for, and no
// slot or page keeps it.
TEST_F(PagesTest, SaleGuardForDeployedPartnersAndASale) {
    PET_DATA* deployed = own(kTwoStar);
    PET_DATA* spare = own(kThreeStar);
    data->addLeft(deployed);
    UIPartnerPropertyLayer* p = openProperty(deployed, UIPartnerPropertyLayer::FROM_BAG);
    ASSERT_NE(p, nullptr);
    tap(at(p, "img_anniu1/btn_chushou"));
    ASSERT_NE(board(), nullptr);
    EXPECT_EQ(board()->getText(), "宠物正在出战，不能出售！");
    EXPECT_EQ(board()->getButtonType(), UIBoardLayer::ONE_BUTTON);
    confirmBoard();
    EXPECT_EQ(data->getAllPets().size(), 2u);

    p = openProperty(spare, UIPartnerPropertyLayer::FROM_BAG);
    ASSERT_NE(p, nullptr);
    data->setGoldNum(0);
    const int price = spare->salePrice;
    tap(at(p, "img_anniu1/btn_chushou"));
    ASSERT_NE(board(), nullptr);
    EXPECT_EQ(board()->getText(), "您确定要出售 冰晶凤蝶 吗？");
    confirmBoard();
    EXPECT_EQ(data->getGoldNum(), price);
    ASSERT_EQ(data->getAllPets().size(), 1u);
    EXPECT_EQ(data->getLeftPet(), deployed);
    EXPECT_TRUE(waitClickable(screen::kPartnerBag)) << "back to the bag it came from";
    EXPECT_EQ(UIPartnerBagLayer::getInstance()->getShown().size(), 1u);
}

// Deploying to one side the partner that flies on the other moves it over and leaves that side
// empty; rest empties its slot.
TEST_F(PagesTest, DeployingIntoTheOtherSideSwapsAndRestEmpties) {
    PET_DATA* pet = own(kOneStar);
    PET_DATA* other = own(kTwoStar);
    struct Case {
        bool startLeft;
        const char* button;
        bool endLeft;
    };
    for (Case c : {Case{false, "img_anniu3/btn_zuochuzhan", true}, Case{true, "img_anniu4/btn_youchuzhan", false}}) {
        SCOPED_TRACE(c.button);
        data->returnLeft();
        data->returnRight();
        if (c.startLeft) data->addLeft(pet);
        else data->addRight(pet);
        UIPartnerPropertyLayer* p = openProperty(pet, UIPartnerPropertyLayer::FROM_CHOOSE);
        ASSERT_NE(p, nullptr);
        EXPECT_NE(at(p, "img_anniu2"), nullptr) << "a deployed partner can rest";
        EXPECT_EQ(at(p, c.startLeft ? "img_anniu3" : "img_anniu4"), nullptr) << "not into the side it flies on";
        tap(at(p, c.button));
        EXPECT_EQ(data->getLeftPet(), c.endLeft ? pet : nullptr);
        EXPECT_EQ(data->getRightPet(), c.endLeft ? nullptr : pet);
        EXPECT_TRUE(waitClickable(screen::kPartnerChoose));
    }
    data->addLeft(other);
    UIPartnerPropertyLayer* p = openProperty(other, UIPartnerPropertyLayer::FROM_CHOOSE);
    ASSERT_NE(p, nullptr);
    tap(at(p, "img_anniu2/btn_xiuxi"));
    EXPECT_EQ(data->getLeftPet(), nullptr);
    EXPECT_EQ(data->getRightPet(), pet);
    EXPECT_EQ(at(p, "img_anniu2"), nullptr);
}
