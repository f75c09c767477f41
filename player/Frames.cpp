// Frames: the display lists as immutable trees of nodes, rebuilt only where something changed,
// and the pictures they show, shared while any node shows them.
#include "player/PlayerState.h"

namespace tevrano::player {

using detail::ColorXf;
using detail::Node;
using detail::NodeList;

// Turns containers into immutable node lists and compares the frames made of them. Frame asks
// Nodes for the main timeline's tree; Nodes goes down into sprites and button faces and returns a
// clean container's list as it is, so successive frames share unchanged subtrees. A clean
// container is not searched, so a change deep inside must also mark the containers above it dirty.
// A changed container gets a new list, and frames handed out earlier keep theirs.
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
                    // One entry for each fill, null where it has no picture, because the renderer
                    // looks pictures up by the fill's index.
                    n.images.push_back(f.bitmap && f.slot >= 0 ? Image(f.slot) : nullptr);
                }
                break;
            }
            case Instance::Kind::Sprite:
                n.children = Nodes(*inst->timeline);
                break;
            case Instance::Kind::Button:
                n.children = Nodes(*inst->face);
                n.button = true;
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
    // The slot holds only a weak pointer: nodes keep the picture alive, and once its last holder
    // goes the next call makes it anew.
    if (auto image = images[slot].lock()) {
        return image;
    }
    auto image = std::make_shared<const detail::LazyImage>(movie->bitmaps[slot], standIns[slot]);
    images[slot] = image;
    return image;
}

bool detail::SameWithoutButtons(const NodeList& a, const NodeList& b) {
    auto next = [](const NodeList& l, std::size_t i) {
        while (i < l.nodes.size() && l.nodes[i].button) {
            ++i;
        }
        return i;
    };
    std::size_t i = next(a, 0), j = next(b, 0);
    // Both sides step past button nodes, so a shape, a button and a shape equal two shapes if the
    // shapes match.
    for (; i < a.nodes.size() && j < b.nodes.size(); i = next(a, i + 1), j = next(b, j + 1)) {
        const Node& x = a.nodes[i];
        const Node& y = b.nodes[j];
        if (x.depth != y.depth || x.clipDepth != y.clipDepth || x.transform != y.transform ||
            x.color.mult != y.color.mult || x.color.add != y.color.add || x.shape != y.shape ||
            x.images != y.images || !x.children != !y.children) {
            return false;
        }
        // A subtree shared by both lists is equal by its pointer and needs no descent.
        if (x.children && x.children != y.children &&
            !SameWithoutButtons(*x.children, *y.children)) {
            return false;
        }
    }
    // Both lists must run out together; a node left over on one side is a difference.
    return i == a.nodes.size() && j == b.nodes.size();
}

// With buttons counted, only the identity of the trees is compared, so false can also mean an
// equal tree that was rebuilt.
bool PlayerFrame::SamePicture(const PlayerFrame& other, bool buttons) const {
    if (root_ == other.root_) {
        return true;
    }
    return !buttons && root_ && other.root_ && detail::SameWithoutButtons(*root_, *other.root_);
}

int MoviePlayer::PictureCount() const {
    return static_cast<int>(state_->movie->bitmaps.size());
}

QSize MoviePlayer::PictureSize(int index) const {
    // A negative index becomes a huge one in the cast, so at() rejects it as well.
    const auto& bitmap = state_->movie->bitmaps.at(static_cast<std::size_t>(index));
    return QSize(bitmap->width(), bitmap->height());
}

void MoviePlayer::ReplacePicture(int index, PictureStandIn standIn) {
    State& s = *state_;
    const auto slot = static_cast<std::size_t>(index);
    if (index < 0 || slot >= s.standIns.size()) {
        throw PlayerError("the movie has no picture " + std::to_string(index));
    }
    s.standIns[slot] = std::make_shared<const detail::StandIn>(
        detail::StandIn{std::move(standIn.draw), standIn.area});
}

std::shared_ptr<const PlayerFrame> MoviePlayer::Frame() {
    State& s = *state_;
    int number = s.main->current + 1;
    // The number is checked too, since entering a frame with no operations moves `current` on but
    // leaves the list clean. The new PlayerFrame then shares the old root, which SamePicture sees
    // at once.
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
