/*
 * Keeps one picture and draws it stretched to the content size; adaptToPicture_ decides whether
 * that size comes from the picture or from the caller.
 */
#include "engine/ui/ImageView.h"

#include "engine/render/Renderer.h"

namespace eng::ui {

ImageView* ImageView::create() { return createAndInit<ImageView>(); }

ImageView* ImageView::create(const std::string& name, TextureResType type) {
    ImageView* v = create();
    if (v) v->loadTexture(name, type);
    return v;
}

bool ImageView::loadTexture(const std::string& name, TextureResType type) {
    if (!picture_.load(name, type, "ImageView")) return false;
    // The base setter is called directly because the override here would clear adaptToPicture_,
    // and later pictures would no longer resize the node.
    if (adaptToPicture_) Node::setContentSize(picture_.size());
    return true;
}

void ImageView::setScale9Enabled(bool enabled) {
    scale9_ = enabled;
    // Turning nine-slice off does not set this flag back; ignoreContentAdaptWithSize(true) does.
    if (enabled) adaptToPicture_ = false;
}

void ImageView::ignoreContentAdaptWithSize(bool ignore) {
    adaptToPicture_ = ignore;
    if (ignore && picture_.valid()) Node::setContentSize(picture_.size());
}

void ImageView::setContentSize(const Size& s) {
    adaptToPicture_ = false;
    Node::setContentSize(s);
}

void ImageView::draw(Renderer& r, const Affine& t) {
    if (!picture_.valid()) return;
    Color4B c(displayedColor_, displayedOpacity_);
    picture_.draw(r, t, getContentSize(), c, scale9_, capInsets_);
}

} // namespace eng::ui
