// A node whose subtree can be drawn through a deformable grid: while the grid is active the
// children are drawn into an offscreen target, which is then drawn as a mesh of cols x rows cells
// over the canvas whose vertices grid actions displace. Without an active grid the subtree draws
// normally. Vertices are in canvas (design) points.
#pragma once
#include <vector>

#include "engine/core/Node.h"
#include "engine/render/Renderer.h"

namespace eng {

class NodeGrid : public Node {
public:
    static NodeGrid* create();

    // Sets up an undisplaced grid of the given cells and activates it.
    void setGrid(int cols, int rows);
    void setGridActive(bool active) { active_ = active; }
    bool isGridActive() const { return active_ && cols_ > 0 && rows_ > 0; }
    int getGridCols() const { return cols_; }
    int getGridRows() const { return rows_; }
    // i in 0..cols, j in 0..rows (from the lower left).
    Vec2 getOriginalVertex(int i, int j) const;
    Vec2 getVertex(int i, int j) const;
    void setVertex(int i, int j, const Vec2& p);

    void visit(DrawContext& parentCtx) override;

private:
    int cols_ = 0, rows_ = 0;
    bool active_ = false;
    std::vector<Vec2> original_, vertices_;
    std::vector<Vertex> mesh_;
    std::vector<int> indices_;
};

} // namespace eng
