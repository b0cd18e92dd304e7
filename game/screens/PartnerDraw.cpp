/*
 * Draws partners at random and enters them into the profile. A weighted draw picks a row, takes
 * kind and level from it and builds the partner from the partner table; the starter draw skips the
 * rows and fixes the level at 1. Drawing leaves the profile alone: the caller passes the result on
 * to be received and, if wanted, deployed, and both of those accept the null of a failed draw.
 */
#include "screens/PartnerDraw.h"

#include <algorithm>

#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/ListData.h"
#include "data/PetData.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"

namespace partnerdraw {

namespace {

PetData* petTable() { return GameDataManger::getInstance()->getData<PetData>("PetData"); }

// Kind and level of the winning row of a table, false when no row wins.
template <class Row>
bool pick(const std::vector<Row*>& rows, const char* name, int& kind, int& level) {
    const long t = eng::Random::game().lrand48() % 1000;
    const Row* row = pickRow(rows, t);
    // A sum equal to t already wins: with weights 300 and 700, t = 300 takes the first row and t =
    // 301 the second. Weights adding up to 999 or more leave no t without a row.
    if (!row) {
        eng::log("partner draw: the %s table's weights never reach %ld", name, t);
        return false;
    }
    kind = row->petid;
    level = row->lv;
    return true;
}

PET_DATA* create(int kind, int level) {
    PetData* pets = petTable();
    // The level goes before the kind in this call, the reverse of this function's own parameters.
    PET_DATA* pet = pets ? pets->createPetData(level, kind, 0) : nullptr;
    if (!pet) eng::log("partner draw: no partner %d at level %d", kind, level);
    return pet;
}

} // namespace

PET_DATA* drawPartner(Table table) {
    GameDataManger* tables = GameDataManger::getInstance();
    int kind = 0, level = 0;
    bool picked = false;
    if (table == Table::Gold) {
        if (auto* gold = tables->getData<CapsuleoutGoldData>("CapsuleoutGoldData"))
            picked = pick(gold->getAllCapsuleoutGoldData(), "gold", kind, level);
        else eng::log("partner draw: the gold draw table is missing");
    } else {
        if (auto* diamond = tables->getData<CapsuleoutDiamondData>("CapsuleoutDiamondData"))
            picked = pick(diamond->getAllCapsuleoutDiamondData(), "diamond", kind, level);
        else eng::log("partner draw: the diamond draw table is missing");
    }
    return picked ? create(kind, level) : nullptr;
}

PET_DATA* drawDiamondPartner() { return drawPartner(Table::Diamond); }

// The divisor is a third of 4294967295, so the quotient is 0, 1 or 2 below that value: 3000000000
// gives 2 and kind 20203.
int starterKind(unsigned v) { return kFirstStarter + int(v / 1431655765u); }

PET_DATA* drawStarter() { return create(starterKind(eng::Random::game().u32()), 1); }

Received receive(PET_DATA* pet) {
    Received r;
    if (!pet) return r;
    BaseGameData* data = BaseGameData::getInstance();
    // A copy taken before the profile changes, so the new partner cannot make its own kind look
    // known.
    const std::vector<int> known = data->getHavePetID();
    r.pet = pet;
    r.newKind = std::find(known.begin(), known.end(), pet->id) == known.end();
    if (!r.newKind) data->setIsHaveNewPet(false);
    data->addPet(pet);
    if (r.newKind) data->addIDforHavePet(pet->id);
    data->setpetNum(data->getpetNum() + 1);
    r.partnerCount = data->getpetNum();
    return r;
}

// The left slot is tried first; with both taken, nothing changes and None is returned.
Slot autoDeploy(PET_DATA* pet) {
    if (!pet) return Slot::None;
    BaseGameData* data = BaseGameData::getInstance();
    if (!data->getLeftPet()) {
        data->addLeft(pet);
        return Slot::Left;
    }
    if (!data->getRightPet()) {
        data->addRight(pet);
        return Slot::Right;
    }
    return Slot::None;
}

} // namespace partnerdraw
