// The menu root ("base"): the backdrops, the menu particles and the one current page.
#pragma once
#include "engine/core/Scene.h"

class GameUILayer : public eng::Layer {
public:
    static GameUILayer* create(int id, int arg);
    bool init(int id, int arg);
    // The running scene's child named "base", or null.
    static GameUILayer* getFromRunningScene();
    static int layerTag;
};
