/*
 * Turns a sign-in reward record into the words of its details pop-up and into changes of the
 * profile. A grant starts from the same description a preview uses and replaces its picture and
 * name only for a partner, which is drawn during the grant itself. Gold, diamonds and props are
 * passed straight to the profile, while a heroine goes through a helper that first looks for one
 * already owned.
 */
#include "screens/DailyReward.h"

#include <algorithm>
#include <vector>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/ListData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "data/PropsData.h"
#include "engine/base/Log.h"
#include "engine/resources/SpriteFrameCache.h"
#include "screens/PartnerDraw.h"

namespace dailyreward {

namespace {

std::string propName(int id) {
    auto* props = GameDataManger::getInstance()->getData<PropsData>("PropsData");
    props_Data* p = props ? props->getDataById(id) : nullptr;
    return p ? p->name : std::string("道具");
}

// The buy sound plays and the profile is saved on every call, even when the heroine is already
// owned and no plane is added.
void grantPlane(int id) {
    BaseGameData* data = BaseGameData::getInstance();
    SoundManager::getInstance()->playEffect(sfx::kBuy, false);
    std::vector<PLANE_DATA*> owned = data->getAllPlanes();
    // A heroine already owned (bought before the seventh day) is not given twice.
    bool has = std::any_of(owned.begin(), owned.end(), [id](PLANE_DATA* p) { return p && p->base.id == id; });
    if (!has) {
        if (PLANE_DATA* plane = PLANE_DATA::creatPlaneDataByid(id, 1)) data->addPlane(plane);
        else eng::log("daily reward: no plane %d", id);
    }
    std::vector<int> bought = data->getNewPlane();
    // The list of bought ids is kept apart from the owned planes, so it gets its own duplicate
    // check.
    if (std::find(bought.begin(), bought.end(), id) == bought.end()) data->addIdforHavePlane(id);
    data->SaveData();
}

} // namespace

Shown describe(const reward_Data& r) {
    switch (r.type) {
    case GOLD: return {r.image, "金币", "数量:", r.num};
    case DIAMOND: return {r.image, "钻石", "数量:", r.num};
    case PROP: return {r.image, propName(r.rewardId), "数量", r.num};
    // For a partner and a heroine the amount is a fixed 1; r.num is not read.
    case PARTNER: return {r.image, "神秘伙伴", "等级", 1};
    case PLANE: return {r.image, "角色奖励", "数量:", 1};
    default: return {r.image, "", "", r.num};
    }
}

Shown grant(const reward_Data& r) {
    BaseGameData* data = BaseGameData::getInstance();
    Shown shown = describe(r);
    switch (r.type) {
    case GOLD: data->addGold(r.num); break;
    case DIAMOND: data->addDiamond(r.num); break;
    case PROP: data->changePropsNum(r.rewardId, r.num); break;
    case PARTNER:
        // When the draw gives null, the profile stays as it is and the result keeps the general
        // wording from describe.
        if (PET_DATA* pet = partnerdraw::drawDiamondPartner()) {
            // The partner's portrait, or the reward's own picture while it has none.
            if (eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(pet->base.imageId))
                shown.picture = pet->base.imageId;
            shown.name = pet->base.name;
            data->addPet(pet);
        }
        break;
    case PLANE: grantPlane(r.rewardId); break;
    default: eng::log("daily reward: unknown kind %d", r.type); break;
    }
    return shown;
}

} // namespace dailyreward
