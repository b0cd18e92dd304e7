// Flies real partners headless: the offscreen back end, the built assets, the real tables, a
// fresh profile in a scratch folder and the real heroine plane beside them. Frames run the planes
// in the order the player layer does (heroine, left partner, right partner), then one engine step.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/GameHost.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "actors/PetPlane.h"
#include "actors/PlayerPlane.h"
#include "data/BulletData.h"

class PET_DATA;
class PetData;
namespace eng {
class Scene;
}

namespace pettest {

class PetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A partner record of kind `id` at `level` from the real table, owned by the test.
    PET_DATA* record(int id, int level = 1);
    // Adds a partner plane to the scene; it is updated by frame() from then on.
    PetPlane* adopt(PetPlane* pet);
    PetPlane* fly(PET_DATA* data, bool left) { return adopt(PetPlane::create(data, left)); }
    void frame(int n = 1);

    PetData* table = nullptr;
    PlayerPlane* heroine = nullptr;
    std::vector<PetPlane*> pets;
    eng::Scene* scene = nullptr;
    std::vector<std::string> logLines;
    std::deque<bullet_data> shots; // edited copies of table records, alive as long as the planes
    gamehost::Services services;

private:
    std::vector<std::unique_ptr<PET_DATA>> records_;
    int sink_ = 0;
};

} // namespace pettest
