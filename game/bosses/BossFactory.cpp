// createBossLogic: the behaviour class of each boss picture.
#include "bosses/AngleLogic.h"
#include "bosses/BoneDragonLogic.h"
#include "bosses/BossLogic.h"
#include "bosses/DeathLogic.h"
#include "bosses/DragonLogic.h"
#include "bosses/KnightLogic.h"
#include "bosses/LichLogic.h"
#include "bosses/ObstacleLogic.h"
#include "bosses/SuccubusLogic.h"
#include "bosses/VampireLogic.h"

namespace {

// Gives the behaviour classes factories of one signature, so that plain function pointers can
// stand in one table. Logic must derive from BossLogic and have a constructor that takes the
// plane.
template <class Logic>
std::unique_ptr<BossLogic> make(EnemyPlane* boss) {
    return std::make_unique<Logic>(boss);
}

} // namespace

std::unique_ptr<BossLogic> createBossLogic(const std::string& texture, EnemyPlane* boss) {
    struct Known {
        const char* texture;
        std::unique_ptr<BossLogic> (*create)(EnemyPlane*);
    };
    // A further boss picture needs a row here and its header above.
    static const Known kKnown[] = {
        {"dragon.csb", make<DragonLogic>},
        {"meimo.csb", make<SuccubusLogic>},
        {"boss3_wuyao.csb", make<LichLogic>},
        {"zhangai_fashe.csb", make<ObstacleLogic>},
        {"duotianshiatmature.csb", make<AngleLogic>},
        {"boss4_sishen.csb", make<DeathLogic>},
        {"emoqishi.csb", make<KnightLogic>},
        {"boss7_xixiegui.csb", make<VampireLogic>},
        {"boss8_gulong.csb", make<BoneDragonLogic>},
    };
    // The whole name is compared, case included: "dragon.csb" yields a DragonLogic, while
    // "Dragon.csb" runs through the table and yields null.
    for (const Known& k : kKnown)
        if (texture == k.texture) return k.create(boss);
    return nullptr;
}
