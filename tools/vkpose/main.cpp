// vkpose: draws a layout at several frames of its timeline side by side into one PNG, with the
// game's engine on the offscreen back end and the built (scrambled) assets, so that poses can be
// judged as the game shows them.
//
//   vkpose [--assets DIR] [--sheet PLIST]... [--scale S] [--background #rrggbb] --out FILE
//          LAYOUT FRAME [FRAME ...]
//
// LAYOUT is an asset name ("csb/dragon.csb"); every FRAME is a timeline frame, drawn in a grid of
// up to three columns on the 640 x 960 canvas, each cell labelled with its frame. The sheets
// named with --sheet (e.g. "game/diji.plist") are loaded first so that the layout's frames exist.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "engine/base/Log.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/Timeline.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: vkpose [--assets DIR] [--sheet PLIST]... [--scale S] [--background #rrggbb] "
                         "--out FILE LAYOUT FRAME [FRAME ...]\n");
    return 2;
}

eng::Color4B parseColour(const std::string& s) {
    unsigned r = 40, g = 60, b = 90;
    if (s.size() == 7 && s[0] == '#') std::sscanf(s.c_str() + 1, "%02x%02x%02x", &r, &g, &b);
    return eng::Color4B(uint8_t(r), uint8_t(g), uint8_t(b), 255);
}

} // namespace

int main(int argc, char** argv) {
    std::string assets = VK_ASSETS, out, layout, background = "#6fa8dc";
    std::vector<std::string> sheets;
    std::vector<int> frames;
    float scale = 0.6f;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--assets") assets = next();
        else if (a == "--sheet") sheets.push_back(next());
        else if (a == "--scale") scale = std::strtof(next().c_str(), nullptr);
        else if (a == "--background") background = next();
        else if (a == "--out") out = next();
        else if (layout.empty()) layout = a;
        else frames.push_back(std::atoi(a.c_str()));
    }
    if (out.empty() || layout.empty() || frames.empty() || scale <= 0) return usage();

    eng::setLogQuiet(true);
    AppDelegate app;
    eng::AppOptions o;
    o.headless = true;
    o.assetsDir = assets;
    o.dataDir = "/tmp";
    if (!app.initHost(o) || !AppDelegate::setUpServices(o)) {
        std::fprintf(stderr, "vkpose: no offscreen renderer or services\n");
        return 1;
    }
    for (const std::string& s : sheets)
        if (!eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(s))
            std::fprintf(stderr, "vkpose: no sheet %s\n", s.c_str());

    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    scene->addChild(eng::LayerColor::create(parseColour(background), 640, 960));
    const int columns = frames.size() < 3 ? int(frames.size()) : 3;
    const int rows = (int(frames.size()) + columns - 1) / columns;
    const float cellW = 640.0f / float(columns), cellH = 960.0f / float(rows);
    for (size_t i = 0; i < frames.size(); ++i) {
        eng::Node* node = eng::CSLoader::createNode(layout);
        eng::Timeline* tl = eng::CSLoader::createTimeline(layout);
        if (!node) {
            std::fprintf(stderr, "vkpose: cannot load %s\n", layout.c_str());
            return 1;
        }
        const float cx = cellW * (float(i % size_t(columns)) + 0.5f);
        const float cy = 960.0f - cellH * (float(i / size_t(columns)) + 0.5f);
        node->setPosition(eng::Vec2(cx, cy));
        node->setScale(scale);
        scene->addChild(node);
        if (tl) {
            eng::runTimeline(node, tl);
            tl->gotoFrameAndPause(frames[i]);
        }
        if (eng::Label* l = eng::Label::createWithTTF(std::to_string(frames[i]), "fonts/YAFont.ttf", 22)) {
            l->setPosition(eng::Vec2(cx - cellW / 2 + 24, cy + cellH / 2 - 16));
            scene->addChild(l);
        }
    }
    eng::Application::getInstance()->stepAndDraw(false);
    if (!eng::Director::getInstance()->captureFrame(out)) {
        std::fprintf(stderr, "vkpose: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s\n", out.c_str());
    return 0;
}
