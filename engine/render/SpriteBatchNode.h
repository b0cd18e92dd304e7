// A container of sprites that share one texture. The renderer batches consecutive quads of one
// texture anyway, so this node only guarantees the shared texture (children of another texture
// are refused with a log line) and draws its children in order, each with its own colour.
#pragma once
#include "engine/core/Node.h"

namespace eng {

class Texture;

class SpriteBatchNode : public Node {
public:
    static SpriteBatchNode* createWithTexture(Texture* tex, int capacity = 29);
    static SpriteBatchNode* create(const std::string& file, int capacity = 29);
    ~SpriteBatchNode() override;
    bool initWithTexture(Texture* tex);
    Texture* getTexture() const { return texture_; }

    using Node::addChild;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;

private:
    bool accepts(Node* child) const;
    Texture* texture_ = nullptr; // retained
};

} // namespace eng
