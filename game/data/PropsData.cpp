/*
 * Loads the prop table by appending one record per JSON entry and filling it in place; lookups
 * search those same records, so the load has to come first.
 */
#include "data/PropsData.h"

#include "data/JsonTable.h"

bool PropsData::readLocalData() {
    return datajson::forEachRecord("json/item.json", [this](const datajson::Reader& r) {
        props_Data* p = props_.add();
        r.get("id", p->id);
        r.get("name", p->name);
        r.get("image", p->image);
        r.get("effect", p->effect);
        r.get("ownMax", p->ownMax);
        r.get("overlayMax", p->overlayMax);
        r.get("description", p->description);
        r.get("trigger", p->trigger);
        r.get("gain", p->gain);
        r.get("priceType", p->priceType);
        r.get("priceNum", p->priceNum);
        r.get("width", p->width);
        r.get("height", p->height);
        r.get("isSelectable", p->isSelectable);
    });
}

// Compares the stored id, not a position, so gaps in the ids do not matter.
props_Data* PropsData::getDataById(int id) const {
    return props_.find([id](const props_Data& p) { return p.id == id; });
}
