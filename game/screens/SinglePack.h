// The items of the partner lists, each a "UI/huobansimple.csb" card: `SinglePack` on the
// owned-partners list (picture, quality, attack, level, deploy button), `SinglePack_bag` in the
// bag (with its sale check box and the deployed markers) and `SinglePack_handbook` in the
// handbook (one partner kind, grey while never owned).
#pragma once
#include <functional>

#include "engine/core/Node.h"

class PET_DATA;
struct pet_BaseData;
namespace eng::ui {
class CheckBox;
}

class SinglePack : public eng::Node {
public:
    static constexpr const char* kLayout = "UI/huobansimple.csb";

    // A card for an owned partner; `onPicture` and `onDeploy` run on a finished tap of the
    // picture and of the deploy button (null: the card does not react).
    static SinglePack* create(PET_DATA* pet, std::function<void()> onPicture, std::function<void()> onDeploy);
    virtual bool init(PET_DATA* pet, std::function<void()> onPicture, std::function<void()> onDeploy);

    PET_DATA* getPet() const { return pet_; }
    // A part of the card's layout by its path ("img_huoban", "img_ban/chk_xuankuang").
    eng::Node* part(const char* path) const;

protected:
    bool load();
    // Picture, frame and stars of a kind's record.
    void showKind(const pet_BaseData& base);
    void setText(const char* path, const std::string& text);
    void bindTap(const char* path, std::function<void()> action);

    PET_DATA* pet_ = nullptr; // owned by the profile
    eng::Node* layout_ = nullptr;
};

class SinglePack_bag : public SinglePack {
public:
    enum Deployed { NOT_DEPLOYED, LEFT, RIGHT };
    // `onTick` gets true when the sale box is ticked, false when it is unticked.
    static SinglePack_bag* create(PET_DATA* pet, Deployed deployed, std::function<void()> onPicture,
                                  std::function<void(bool)> onTick);
    virtual bool init(PET_DATA* pet, Deployed deployed, std::function<void()> onPicture,
                      std::function<void(bool)> onTick);

    // Sell mode: the selection panel with an unticked box, or the deployed marker instead.
    void setSellMode(bool on);
    bool isTicked() const;
    eng::ui::CheckBox* getCheckBox() const;
    Deployed getDeployed() const { return deployed_; }

private:
    Deployed deployed_ = NOT_DEPLOYED;
};

class SinglePack_handbook : public SinglePack {
public:
    static SinglePack_handbook* create(const pet_BaseData& kind, bool owned, std::function<void()> onTap);
    virtual bool init(const pet_BaseData& kind, bool owned, std::function<void()> onTap);

    int getKind() const { return kind_; }
    bool isOwned() const { return owned_; }

private:
    int kind_ = 0;
    bool owned_ = false;
};
