/*
 * Draws its subtree into an offscreen target, then puts that picture back through a triangle mesh
 * whose vertices can be moved to bend it. setGrid builds the rest positions and indices, setVertex
 * changes only the working copy, and visit pairs moved positions with texture coordinates taken
 * from the rest ones. With no active grid or no target, the children draw as usual.
 */
#include "engine/render/NodeGrid.h"

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Texture.h"

namespace eng {

NodeGrid* NodeGrid::create() { return createAndInit<NodeGrid>(); }

void NodeGrid::setGrid(int cols, int rows) {
    // A rejected size leaves the previous grid untouched.
    if (cols <= 0 || rows <= 0 || cols > 512 || rows > 512) {
        log("NodeGrid: invalid grid %dx%d", cols, rows);
        return;
    }
    cols_ = cols;
    rows_ = rows;
    const Size d = Director::getInstance()->getVisibleSize();
    original_.resize(size_t(cols + 1) * size_t(rows + 1));
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= cols; ++i)
            original_[size_t(j * (cols + 1) + i)] = Vec2(d.width * float(i) / float(cols), d.height * float(j) / float(rows));
    // Calling setGrid again therefore discards all moved vertices.
    vertices_ = original_;
    indices_.clear();
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            // With 4 columns, cell (1,1) gives a=6, b=7, c=11, e=12, so its triangles are 6,7,12
            // and 6,12,11.
            int a = j * (cols + 1) + i, b = a + 1, c = a + cols + 1, e = c + 1;
            int add[6] = {a, b, e, a, e, c};
            indices_.insert(indices_.end(), add, add + 6);
        }
    active_ = true;
}

Vec2 NodeGrid::getOriginalVertex(int i, int j) const {
    if (i < 0 || j < 0 || i > cols_ || j > rows_ || original_.empty()) return Vec2::ZERO;
    return original_[size_t(j * (cols_ + 1) + i)];
}

Vec2 NodeGrid::getVertex(int i, int j) const {
    if (i < 0 || j < 0 || i > cols_ || j > rows_ || vertices_.empty()) return Vec2::ZERO;
    return vertices_[size_t(j * (cols_ + 1) + i)];
}

void NodeGrid::setVertex(int i, int j, const Vec2& p) {
    if (i < 0 || j < 0 || i > cols_ || j > rows_ || vertices_.empty()) return;
    vertices_[size_t(j * (cols_ + 1) + i)] = p;
}

void NodeGrid::visit(DrawContext& parentCtx) {
    if (!visible_) return;
    Renderer* r = parentCtx.renderer;
    if (!r || !isGridActive()) {
        Node::visit(parentCtx);
        return;
    }
    Texture* target = r->pushTarget();
    if (!target) {
        static bool logged = false;
        if (!logged) log("NodeGrid: no render target available; drawing without the grid");
        logged = true;
        Node::visit(parentCtx);
        return;
    }
    Node::visit(parentCtx);
    // The target must be popped before the mesh is drawn, or the picture would be drawn into
    // itself.
    r->popTarget();

    // The target holds the canvas; each vertex samples where it originally was.
    const Size& d = r->getDesignSize();
    mesh_.resize(vertices_.size());
    for (size_t k = 0; k < vertices_.size(); ++k) {
        mesh_[k].pos = vertices_[k];
        mesh_[k].color = Color4B::WHITE;
        mesh_[k].u = original_[k].x / d.width;
        // V runs opposite to y: a vertex resting at y=0 samples v=1.
        mesh_[k].v = 1.0f - original_[k].y / d.height;
    }
    r->drawTriangles(target, mesh_.data(), int(mesh_.size()), indices_.data(), int(indices_.size()),
                     BlendMode::Premultiplied);
}

} // namespace eng
