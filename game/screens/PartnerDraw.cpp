#include "screens/PartnerDraw.h"

#include "data/GameData.h"
#include "data/ListData.h"
#include "data/PetData.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"

namespace partnerdraw {

PET_DATA* drawDiamondPartner() {
    auto* table = GameDataManger::getInstance()->getData<CapsuleoutDiamondData>("CapsuleoutDiamondData");
    auto* pets = GameDataManger::getInstance()->getData<PetData>("PetData");
    if (!table || !pets) {
        eng::log("partner draw: the draw or partner table is missing");
        return nullptr;
    }
    const long t = eng::Random::game().lrand48() % 1000;
    const capsuleoutDiamond_Data* row = pickRow(table->getAllCapsuleoutDiamondData(), t);
    if (!row) {
        eng::log("partner draw: the diamond table's weights never reach %ld", t);
        return nullptr;
    }
    PET_DATA* pet = pets->createPetData(row->lv, row->petid, 0);
    if (!pet) eng::log("partner draw: no partner %d at level %d", row->petid, row->lv);
    return pet;
}

} // namespace partnerdraw
