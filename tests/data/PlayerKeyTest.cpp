// The server key in the profile: saved last and only when set, so the files of unregistered
// players and those written before the key existed keep loading as they did.
#include <gtest/gtest.h>

#include "DataTestSupport.h"
#include "data/BaseGameData.h"

using datatest::DataEnv;

namespace {

class PlayerKey : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(env.registerTables()); }
    DataEnv env;
};

const std::string kKey = "3f9a0c5e7b1d2468ace13579bdf02468ace13579bdf02468ace13579bdf0246a";

} // namespace

TEST_F(PlayerKey, SavedAfterEveryOtherMemberAndReadBack) {
    BaseGameData* d = env.loadProfile();
    EXPECT_EQ(d->getPlayerKey(), "");
    const std::string before = env.saveText();
    EXPECT_EQ(before.find("m_PlayerKey"), std::string::npos) << "no key, no member";

    d->setPlayerID(77);
    d->setPlayerKey(kKey);
    ASSERT_TRUE(d->SaveData());
    const std::string text = env.saveText();
    const std::string tail = ",\"m_PlayerKey\":\"" + kKey + "\"}";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Everything before it is the layout without a key.
    d->setPlayerKey("");
    EXPECT_EQ(text.substr(0, text.size() - tail.size()) + "}", d->buildSaveText());

    BaseGameData* r = env.loadProfile();
    EXPECT_EQ(r->getPlayerID(), 77);
    EXPECT_EQ(r->getPlayerKey(), kKey);
    EXPECT_EQ(r->buildSaveText(), text);
}

TEST_F(PlayerKey, MissingOrMistypedKeyLoadsEmpty) {
    for (const char* save : {R"({"m_PlayerID":12})", R"({"m_PlayerID":12,"m_PlayerKey":5})",
                             R"({"m_PlayerID":12,"m_PlayerKey":null})"}) {
        SCOPED_TRACE(save);
        env.putSave(save);
        BaseGameData* d = env.loadProfile();
        EXPECT_EQ(d->getPlayerID(), 12);
        EXPECT_EQ(d->getPlayerKey(), "");
    }
}
