/*
 * Holds sprites of one texture and turns others away when they are added. The node retains its
 * texture from initWithTexture until the destructor. The three addChild overrides hand a child on
 * to Node only after accepts has compared its texture with that one.
 */
#include "engine/render/SpriteBatchNode.h"

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/resources/TextureCache.h"

namespace eng {

// The second parameter is ignored, so the capacity passed in sets no limit.
SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture* tex, int) {
    auto* b = new SpriteBatchNode();
    if (!b->initWithTexture(tex)) {
        delete b;
        return nullptr;
    }
    b->autorelease();
    return b;
}

SpriteBatchNode* SpriteBatchNode::create(const std::string& file, int capacity) {
    Texture* tex = Director::getInstance()->getTextureCache()->addImage(file);
    return tex ? createWithTexture(tex, capacity) : nullptr;
}

SpriteBatchNode::~SpriteBatchNode() {
    if (texture_) texture_->release();
}

bool SpriteBatchNode::initWithTexture(Texture* tex) {
    if (!tex) {
        log("SpriteBatchNode: no texture");
        return false;
    }
    init();
    tex->retain();
    if (texture_) texture_->release();
    texture_ = tex;
    return true;
}

bool SpriteBatchNode::accepts(Node* child) const {
    auto* s = dynamic_cast<Sprite*>(child);
    if (!s) {
        log("SpriteBatchNode: only sprites can be added");
        return false;
    }
    // Compares pointers, and only at adding time; a later setTexture on the child is not checked
    // here.
    if (s->getTexture() != texture_) {
        log("SpriteBatchNode: a sprite of another texture was refused");
        return false;
    }
    return true;
}

void SpriteBatchNode::addChild(Node* child, int z) {
    // Null is dropped silently, before accepts would log it as a non-sprite.
    if (child && accepts(child)) Node::addChild(child, z);
}

void SpriteBatchNode::addChild(Node* child, int z, int tag) {
    if (child && accepts(child)) Node::addChild(child, z, tag);
}

void SpriteBatchNode::addChild(Node* child, int z, const std::string& name) {
    if (child && accepts(child)) Node::addChild(child, z, name);
}

} // namespace eng
