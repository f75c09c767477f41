// Frames: the display lists as immutable trees of nodes, rebuilt only where something changed,
// and the pictures they show, shared while any node shows them.
#include "player/PlayerState.h"

namespace tevrano::player {

using detail::ColorXf;
using detail::Node;
using detail::NodeList;

std::shared_ptr<const NodeList> MoviePlayer::State::Nodes(Container& c) {
    if (!c.dirty && c.nodes) {
        return c.nodes;
    }
    auto list = std::make_shared<NodeList>();
    list->nodes.reserve(c.list.size());
    for (auto& [depth, inst] : c.list) {
        Node n;
        n.depth = depth;
        n.clipDepth = inst->clipDepth;
        n.transform = detail::ToTransform(inst->matrix);
        n.color = ColorXf::From(inst->color);
        switch (inst->kind) {
            case Instance::Kind::Shape: {
                auto art = movie->shapes.find(inst->character);
                if (art == movie->shapes.end()) {
                    continue;
                }
                n.shape = art->second;
                for (const detail::FillArt& f : n.shape->fills) {
                    n.images.push_back(f.bitmap && f.slot >= 0 ? Image(f.slot) : nullptr);
                }
                break;
            }
            case Instance::Kind::Sprite:
                n.children = Nodes(*inst->timeline);
                break;
            case Instance::Kind::Button:
                n.children = Nodes(*inst->face);
                break;
            case Instance::Kind::Nothing:
                continue;
        }
        list->nodes.push_back(std::move(n));
    }
    c.nodes = std::move(list);
    c.dirty = false;
    return c.nodes;
}

std::shared_ptr<const detail::LazyImage> MoviePlayer::State::Image(int slot) {
    if (auto image = images[slot].lock()) {
        return image;
    }
    auto image = std::make_shared<const detail::LazyImage>(movie->bitmaps[slot]);
    images[slot] = image;
    return image;
}

std::shared_ptr<const PlayerFrame> MoviePlayer::Frame() {
    State& s = *state_;
    int number = s.main->current + 1;
    if (s.frame && !s.main->dirty && s.frame->number_ == number) {
        return s.frame;
    }
    auto f = std::make_shared<PlayerFrame>();
    f->movie_ = s.movie;
    f->root_ = s.Nodes(*s.main);
    f->number_ = number;
    s.frame = std::move(f);
    return s.frame;
}

}  // namespace tevrano::player
