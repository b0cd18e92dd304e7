// What buying and levelling a heroine costs and does to the profile, apart from the character page
// that shows it: prices in the two currencies, payments that take the whole price or nothing,
// level-ups that stop at the highest level and count towards the upgrade achievements. The page's
// labels and what is taken come from the same functions, so a price shown is the price paid.
#pragma once
#include <string>

class PLANE_DATA;
struct plane_BaseData;

namespace heroine {

// Currency codes of the plane tables ("priceTpye", "costType"): 1 gold, anything else diamonds.
constexpr int kGold = 1;
constexpr int kDiamond = 2;

struct Price {
    int gold = 0;
    int diamonds = 0;
    bool isFree() const { return gold == 0 && diamonds == 0; }
    bool operator==(const Price&) const = default;
};

// A price of `amount` in the currency `code`.
Price inCurrency(int code, int amount);
// The unlock price of a record.
Price buyPrice(const plane_BaseData& record);
// The price of the next level: the cost on the current level's row.
Price upgradePrice(const PLANE_DATA& plane);
// Every remaining level's price up to the highest level, each in its own currency.
Price maxLevelPrice(const PLANE_DATA& plane);
bool atMaxLevel(const PLANE_DATA& plane);
// "1200金币", "60钻石", "8950金币和200钻石".
std::string priceWords(const Price& price);

// The owned instance of plane `id`, or null.
PLANE_DATA* owned(int id);

enum class Paid { Yes, ShortOfGold, ShortOfDiamonds };
// Takes the whole price, or nothing when either balance is short.
Paid pay(const Price& price);

// One level up with the upgrade counter; false (and nothing changes) at the highest level or
// where the growth table has no row.
bool levelUp(PLANE_DATA& plane);
// Up to the highest level, one counted level-up at a time; the number of levels gained.
int raiseToMax(PLANE_DATA& plane);

// True when an achievement counted on plane upgrades (trigger type 3) has its threshold in
// (before, after]: the counter went past it in this step.
bool upgradeAchievementReached(int before, int after);

} // namespace heroine
