#include "swf/movie.h"

#include "swf/tags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace swf {

// ---------------------------------------------------------------------------------------------
// Display items and timelines

void DisplayItem::changed(bool matrix, bool clip, bool name) {
    if (removed_) {
        return;
    }
    matrixChanged_ = matrixChanged_ || matrix;
    clipChanged_ = clipChanged_ || clip;
    nameChanged_ = nameChanged_ || name;
    if (auto tl = timeline_.lock()) {
        tl->markDirty(*this);
    }
}

namespace {
void checkFinite(double v, const char* what) {
    if (!std::isfinite(v)) {
        throw Error(std::string(what) + " must be a finite number");
    }
}
}  // namespace

void DisplayItem::moveTo(double x, double y) {
    checkFinite(x, "x");
    checkFinite(y, "y");
    (void)Matrix::fromTransform(x, y, sx_, sy_, rot_);  // refuses what the format cannot hold
    x_ = x;
    y_ = y;
    changed(true, false, false);
}

void DisplayItem::move(double dx, double dy) {
    moveTo(x_ + dx, y_ + dy);
}

void DisplayItem::scaleTo(double sx, double sy) {
    checkFinite(sx, "x scale");
    checkFinite(sy, "y scale");
    (void)Matrix::fromTransform(x_, y_, sx, sy, rot_);
    sx_ = sx;
    sy_ = sy;
    changed(true, false, false);
}

void DisplayItem::scale(double fx, double fy) {
    scaleTo(sx_ * fx, sy_ * fy);
}

void DisplayItem::rotateTo(double degrees) {
    checkFinite(degrees, "angle");
    (void)Matrix::fromTransform(x_, y_, sx_, sy_, std::fmod(degrees, 360.0));
    rot_ = std::fmod(degrees, 360.0);
    changed(true, false, false);
}

void DisplayItem::rotate(double degrees) {
    checkFinite(degrees, "angle");
    rotateTo(rot_ + degrees);
}

void DisplayItem::setDepth(int depth) {
    if (depth < 1 || depth > 65535) {
        throw Error("depth must be from 1 to 65535, not " + std::to_string(depth));
    }
    depth_ = static_cast<uint16_t>(depth);
    changed(false, false, false);
}

void DisplayItem::setMaskLevel(int level) {
    if (level < 1 || level > 65535) {
        throw Error("mask level must be from 1 to 65535, not " + std::to_string(level));
    }
    clip_ = static_cast<uint16_t>(level);
    changed(false, true, false);
}

void DisplayItem::setName(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) {
        throw Error("a name may not contain a NUL character");
    }
    name_ = std::string(name);
    changed(false, false, true);
}

void DisplayItem::remove() {
    if (auto tl = timeline_.lock()) {
        tl->remove(*this);
    } else {
        removed_ = true;
    }
}

void Timeline::markDirty(DisplayItem& item) {
    if (!item.dirty_) {
        item.dirty_ = true;
        dirty_.push_back(item.shared_from_this());
    }
}

std::shared_ptr<DisplayItem> Timeline::add(std::shared_ptr<Character> c) {
    if (!c) {
        throw Error("nothing to add");
    }
    if (nextDepth_ > 65535) {
        throw Error("no depth left: a timeline holds at most 65535 added objects");
    }
    auto item = std::make_shared<DisplayItem>();
    item->timeline_ = weak_from_this();
    item->character_ = std::move(c);
    item->depth_ = static_cast<uint16_t>(nextDepth_++);
    markDirty(*item);
    return item;
}

void Timeline::addAction(std::shared_ptr<Action> a) {
    if (!a) {
        throw Error("nothing to add");
    }
    actions_.push_back(std::move(a));
}

void Timeline::remove(DisplayItem& item) {
    if (item.timeline_.lock().get() != this) {
        throw Error("the item was not placed on this timeline");
    }
    if (item.removed_) {
        return;
    }
    // Mark first, so that the removal reaches the frame even for an unchanged item.
    markDirty(item);
    item.removed_ = true;
}

Frame Timeline::pending() const {
    Frame frame;
    std::vector<PlaceOp> places;
    for (const auto& item : dirty_) {
        const DisplayItem& it = *item;
        if (it.removed_) {
            if (it.placed_) {
                frame.push_back(FrameOp::remove(it.placedDepth_));
            }
            continue;
        }
        if (!it.placed_ || it.depth_ != it.placedDepth_) {
            if (it.placed_) {
                frame.push_back(FrameOp::remove(it.placedDepth_));
            }
            PlaceOp p;
            p.kind = PlaceKind::Place;
            p.depth = it.depth_;
            p.character = it.character_;
            p.hasMatrix = true;
            p.matrix = it.matrix();
            p.hasClip = it.clip_ != 0;
            p.clip = it.clip_;
            p.hasName = !it.name_.empty();
            p.name = it.name_;
            places.push_back(std::move(p));
        } else if (it.matrixChanged_ || it.clipChanged_ || it.nameChanged_) {
            PlaceOp p;
            p.kind = PlaceKind::Modify;
            p.depth = it.depth_;
            p.hasMatrix = it.matrixChanged_;
            if (p.hasMatrix) {
                p.matrix = it.matrix();
            }
            p.hasClip = it.clipChanged_;
            p.clip = it.clip_;
            p.hasName = it.nameChanged_;
            p.name = it.name_;
            places.push_back(std::move(p));
        }
    }
    for (auto& p : places) {
        FrameOp op;
        op.place = std::move(p);
        frame.push_back(std::move(op));
    }
    for (const auto& a : actions_) {
        FrameOp op;
        op.kind = FrameOp::Kind::Action;
        op.action = a;
        frame.push_back(std::move(op));
    }
    return frame;
}

void Timeline::nextFrame() {
    frames_.push_back(pending());
    for (const auto& item : dirty_) {
        DisplayItem& it = *item;
        if (it.removed_) {
            it.placed_ = false;
        } else {
            it.placed_ = true;
            it.placedDepth_ = it.depth_;
        }
        it.matrixChanged_ = it.clipChanged_ = it.nameChanged_ = false;
        it.dirty_ = false;
    }
    dirty_.clear();
    actions_.clear();
}

// ---------------------------------------------------------------------------------------------
// Sprites and buttons

namespace {
void frameDependencies(const Frame& f, std::vector<const Character*>& out) {
    for (const FrameOp& op : f) {
        if (op.kind == FrameOp::Kind::Place && op.place.kind != PlaceKind::Modify) {
            out.push_back(op.place.character.get());
        }
    }
}
}  // namespace

void Timeline::releaseCharacters(std::vector<std::shared_ptr<Character>>& out) {
    for (Frame& f : frames_) {
        for (FrameOp& op : f) {
            if (op.place.character) {
                out.push_back(std::move(op.place.character));
            }
        }
    }
    for (auto& item : dirty_) {
        if (item.use_count() == 1 && item->character_) {
            out.push_back(std::move(item->character_));
        }
    }
}

Sprite::~Sprite() {
    // Frees nested sprites one after another: freeing each inside its parent would recurse
    // as deep as the nesting goes.
    std::vector<std::shared_ptr<Character>> work;
    timeline_->releaseCharacters(work);
    while (!work.empty()) {
        std::shared_ptr<Character> c = std::move(work.back());
        work.pop_back();
        if (c.use_count() == 1) {
            if (auto* sprite = dynamic_cast<Sprite*>(c.get())) {
                sprite->timeline_->releaseCharacters(work);
            }
        }
    }
}

void Sprite::dependencies(std::vector<const Character*>& out) const {
    timeline_->forEachFrame([&](const Frame& f) { frameDependencies(f, out); });
}

void Sprite::define(WriteContext& ctx, uint16_t id) const {
    size_t count = timeline_->frameCount();
    if (count > 65535) {
        throw Error("a sprite has " + std::to_string(count) +
                    " frames; a sprite holds at most 65535");
    }
    std::vector<uint8_t> body;
    BitWriter head;
    head.u16(id);
    head.u16(static_cast<uint16_t>(count == 0 ? 1 : count));
    body = head.data();
    auto frame = [&](const Frame& f) {
        ctx.frameTags(body, f);
        writeShowFrame(body);
    };
    timeline_->forEachFrame(frame);
    if (count == 0) {
        frame(Frame{});
    }
    writeEnd(body);
    writeTag(ctx.out(), TagCode::DefineSprite, body);
}

void Button::addCharacter(std::shared_ptr<Character> c, uint8_t states) {
    if (!c) {
        throw Error("nothing to add to the button");
    }
    if ((states & kAllStates) == 0) {
        throw Error(
            "a button shape needs at least one state: SWFBUTTON_HIT, SWFBUTTON_UP, "
            "SWFBUTTON_DOWN or SWFBUTTON_OVER");
    }
    if (records_.size() >= 65535) {
        throw Error("a button holds at most 65535 shapes");
    }
    records_.push_back(Record{std::move(c), static_cast<uint8_t>(states & kAllStates),
                              static_cast<uint16_t>(records_.size() + 1)});
}

void Button::addAction(std::shared_ptr<Action> a, uint16_t events) {
    if (!a) {
        throw Error("no action to add to the button");
    }
    if (events == 0) {
        throw Error("a button action needs at least one event, such as SWFBUTTON_MOUSEUP");
    }
    actions_.push_back(CondAction{std::move(a), events});
}

void Button::dependencies(std::vector<const Character*>& out) const {
    for (const Record& r : records_) {
        out.push_back(r.character.get());
    }
}

void Button::define(WriteContext& ctx, uint16_t id) const {
    BitWriter w;
    w.u16(id);
    w.u8(0);  // not a menu button
    size_t offsetAt = w.size();
    w.u16(0);
    for (const Record& r : records_) {
        w.u8(r.states);
        w.u16(ctx.idOf(r.character.get()));
        w.u16(r.depth);
        writeMatrix(w, Matrix{});
        // Colour transform without terms.
        w.ub(0, 1);
        w.ub(0, 1);
        w.ub(0, 4);
        w.align();
    }
    w.u8(0);  // end of the records
    if (!actions_.empty()) {
        size_t offset = w.size() - offsetAt;
        if (offset > 0xffff) {
            throw Error("a button has too many shapes");
        }
        w.data()[offsetAt] = static_cast<uint8_t>(offset & 0xff);
        w.data()[offsetAt + 1] = static_cast<uint8_t>(offset >> 8);
    }
    for (size_t i = 0; i < actions_.size(); ++i) {
        std::vector<uint8_t> code = actions_[i].action->script().compile(ctx.version());
        size_t size = 4 + code.size();
        if (size > 0xffff) {
            throw Error("a button action is too long");
        }
        w.u16(i + 1 < actions_.size() ? static_cast<uint16_t>(size) : 0);
        w.u16(actions_[i].events);
        w.bytes(code);
    }
    writeTag(ctx.out(), TagCode::DefineButton2, w.data());
}

// ---------------------------------------------------------------------------------------------
// Writing

std::vector<uint8_t>& WriteContext::out() {
    if (chunks_.empty() || chunks_.back().ref) {
        chunks_.emplace_back();
    }
    return chunks_.back().owned;
}

void WriteContext::tagWithData(TagCode code, const std::vector<uint8_t>& head, const uint8_t* data,
                               size_t n) {
    if (head.size() + n > 0xffffffffu) {
        throw Error("a picture is larger than 4 GiB");
    }
    std::vector<uint8_t>& tags = out();
    // Picture tags always take the long header.
    writeTagHeader(tags, code, static_cast<uint32_t>(head.size() + n), true);
    tags.insert(tags.end(), head.begin(), head.end());
    Chunk c;
    c.ref = data;
    c.refSize = n;
    chunks_.push_back(std::move(c));
}

size_t WriteContext::size() const {
    size_t n = 0;
    for (const Chunk& c : chunks_) {
        n += c.ref ? c.refSize : c.owned.size();
    }
    return n;
}

uint16_t WriteContext::idOf(const Character* c) const {
    auto it = ids_.find(c);
    if (it == ids_.end()) {
        throw Error("internal error: a character is used before it is defined");
    }
    return it->second;
}

uint16_t WriteContext::require(const Character* root) {
    if (auto it = ids_.find(root); it != ids_.end()) {
        return it->second;
    }
    // Depth first, with a stack of our own: sprites may nest deeper than the call stack
    // would allow.
    struct Step {
        const Character* c;
        std::vector<const Character*> deps;
        size_t next = 0;
    };
    std::vector<Step> stack;
    auto enter = [&](const Character* c) {
        if (inProgress_.count(c)) {
            throw Error("a sprite contains itself, directly or through other sprites");
        }
        inProgress_[c] = true;
        Step step{c, {}, 0};
        c->dependencies(step.deps);
        stack.push_back(std::move(step));
    };
    enter(root);
    while (!stack.empty()) {
        Step& top = stack.back();
        if (top.next < top.deps.size()) {
            const Character* d = top.deps[top.next++];
            if (!ids_.count(d)) {
                enter(d);
            }
            continue;
        }
        const Character* c = top.c;
        stack.pop_back();
        if (lastId_ >= 65535) {
            throw Error(
                "the movie needs more than 65535 characters (shapes, sprites, pictures, "
                "buttons); a movie holds at most 65535");
        }
        uint16_t id = static_cast<uint16_t>(++lastId_);
        ids_[c] = id;
        c->define(*this, id);
        inProgress_.erase(c);
    }
    return ids_.at(root);
}

void WriteContext::frameTags(std::vector<uint8_t>& out, const Frame& frame) const {
    for (const FrameOp& op : frame) {
        switch (op.kind) {
            case FrameOp::Kind::Remove:
                writeRemoveObject2(out, op.place.depth);
                break;
            case FrameOp::Kind::Place:
                writePlaceObject2(
                    out, op.place,
                    op.place.kind == PlaceKind::Modify ? 0 : idOf(op.place.character.get()));
                break;
            case FrameOp::Kind::Action:
                writeDoAction(out, op.action->script().compile(version_));
                break;
        }
    }
}

namespace {

// Streams zlib output to a sink. Picture data, which deflate cannot shrink, is fed with
// Huffman coding only: the level still governs everything else in the movie, and the
// pictures pass through at a fraction of the cost of a full match search.
class Compressor {
  public:
    Compressor(Sink& sink, int level) : sink_(sink), level_(level) {
        std::memset(&z_, 0, sizeof z_);
        if (deflateInit(&z_, level) != Z_OK) {
            throw Error("cannot start compression");
        }
        out_.resize(1 << 18);
        z_.next_out = out_.data();
        z_.avail_out = static_cast<uInt>(out_.size());
    }
    ~Compressor() { deflateEnd(&z_); }

    void write(const uint8_t* data, size_t n, bool picture) {
        setMode(picture);
        while (n > 0) {
            size_t step = std::min<size_t>(n, 1u << 30);
            z_.next_in = const_cast<Bytef*>(data);
            z_.avail_in = static_cast<uInt>(step);
            while (z_.avail_in > 0) {
                int r = deflate(&z_, Z_NO_FLUSH);
                if (r != Z_OK && r != Z_BUF_ERROR) {
                    throw Error("compression failed");
                }
                if (z_.avail_out == 0) {
                    drain();
                }
            }
            data += step;
            n -= step;
        }
    }

    size_t finish() {
        for (;;) {
            int r = deflate(&z_, Z_FINISH);
            if (r == Z_STREAM_END) {
                drain();
                return total_;
            }
            if (r != Z_OK && r != Z_BUF_ERROR) {
                throw Error("compression failed");
            }
            drain();
        }
    }

  private:
    void drain() {
        size_t have = out_.size() - z_.avail_out;
        if (have) {
            sink_.write(out_.data(), have);
            total_ += have;
        }
        z_.next_out = out_.data();
        z_.avail_out = static_cast<uInt>(out_.size());
    }

    void setMode(bool picture) {
        if (picture == pictureMode_ || level_ == 0) {
            return;
        }
        pictureMode_ = picture;
        int strategy = picture ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY;
        z_.avail_in = 0;
        for (;;) {
            int r = deflateParams(&z_, level_, strategy);
            if (r == Z_OK) {
                return;
            }
            if (r != Z_BUF_ERROR) {
                throw Error("compression failed");
            }
            drain();
        }
    }

    Sink& sink_;
    int level_;
    z_stream z_;
    std::vector<uint8_t> out_;
    size_t total_ = 0;
    bool pictureMode_ = false;
};

}  // namespace

FileSink::FileSink(const std::string& path) : path_(path) {
    f_ = std::fopen(path.c_str(), "wb");
    if (!f_) {
        throw Error("cannot write " + path + ": " + std::strerror(errno));
    }
}

FileSink::FileSink(std::FILE* f, const std::string& name) : path_(name), f_(f) {}

FileSink::~FileSink() {
    if (f_) {
        std::fclose(f_);
    }
}

void FileSink::write(const uint8_t* data, size_t n) {
    if (!f_) {
        throw Error("cannot write " + path_ + ": the file is closed");
    }
    if (n && std::fwrite(data, 1, n, f_) != n) {
        throw Error("cannot write " + path_ + ": " + std::strerror(errno));
    }
}

void FileSink::close() {
    if (!f_) {
        return;
    }
    bool ok = std::fflush(f_) == 0;
    int err = errno;
    ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    if (!ok) {
        throw Error("cannot write " + path_ + ": " + std::strerror(err ? err : errno));
    }
}

Movie::Movie(int version) : version_(version), timeline_(std::make_shared<Timeline>()) {
    if (version < 4 || version > 19) {
        throw Error("SWF version must be from 4 to 19, not " + std::to_string(version));
    }
}

void Movie::setRate(double fps) {
    if (!std::isfinite(fps) || fps <= 0 || fps >= 256) {
        throw Error("frame rate must be above 0 and below 256");
    }
    rate_ = fps;
}

void Movie::setDimension(double width, double height) {
    auto check = [](double v) {
        double r = std::round(v);
        if (!std::isfinite(r) || r <= 0 || r > 1073741823.0) {
            throw Error("stage size must be above 0 and within the format's range");
        }
        return static_cast<int32_t>(r);
    };
    width_ = check(width);
    height_ = check(height);
}

void Movie::setBackground(Color c) {
    background_ = c;
    hasBackground_ = true;
}

size_t Movie::save(Sink& sink, int level) const {
    if (level > 9) {
        throw Error("compression level must be from 0 to 9, or negative for none");
    }
    bool compress = level >= 0 && version_ >= 6;
    size_t count = timeline_->frameCount();
    if (count > 65535) {
        throw Error("the movie has " + std::to_string(count) +
                    " frames; a movie holds at most 65535");
    }
    WriteContext ctx(version_);
    if (version_ >= 8) {
        writeFileAttributes(ctx.out(), 0);
    }
    if (hasBackground_) {
        writeSetBackgroundColor(ctx.out(), background_);
    }
    auto frame = [&](const Frame& f) {
        // What the frame places is defined first.
        for (const FrameOp& op : f) {
            if (op.kind == FrameOp::Kind::Place && op.place.kind != PlaceKind::Modify) {
                ctx.require(op.place.character.get());
            }
        }
        ctx.frameTags(ctx.out(), f);
        writeShowFrame(ctx.out());
    };
    timeline_->forEachFrame(frame);
    if (count == 0) {
        frame(Frame{});
        count = 1;
    }
    writeEnd(ctx.out());

    BitWriter head;
    writeRect(head, Rect{0, width_, 0, height_});
    head.u16(toFixed8(rate_));
    head.u16(static_cast<uint16_t>(count));
    uint64_t total = 8 + head.size() + ctx.size();
    if (total > 0xffffffffu) {
        throw Error("the movie is larger than 4 GiB, more than the format can hold");
    }
    uint8_t sig[8] = {static_cast<uint8_t>(compress ? 'C' : 'F'),
                      'W',
                      'S',
                      static_cast<uint8_t>(version_),
                      static_cast<uint8_t>(total & 0xff),
                      static_cast<uint8_t>((total >> 8) & 0xff),
                      static_cast<uint8_t>((total >> 16) & 0xff),
                      static_cast<uint8_t>((total >> 24) & 0xff)};
    sink.write(sig, 8);
    if (!compress) {
        sink.write(head.data().data(), head.size());
        for (const auto& c : ctx.chunks()) {
            if (c.ref) {
                sink.write(c.ref, c.refSize);
            } else {
                sink.write(c.owned.data(), c.owned.size());
            }
        }
        return static_cast<size_t>(total);
    }
    Compressor z(sink, level);
    z.write(head.data().data(), head.size(), false);
    for (const auto& c : ctx.chunks()) {
        if (c.ref) {
            z.write(c.ref, c.refSize, true);
        } else {
            z.write(c.owned.data(), c.owned.size(), false);
        }
    }
    return 8 + z.finish();
}

namespace {

[[noreturn]] void cannotWrite(const std::string& path, const std::string& why) {
    throw Error("cannot write " + path + ": " + why);
}

// The name a write to `path` lands on: symbolic links at the end of the path are followed,
// a dangling one to the name it points at.
std::string finalName(const std::string& path) {
    std::string name = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return name;
        }
        if (hops == 40) {
            cannotWrite(path, std::strerror(ELOOP));
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n;
        while ((n = ::readlink(name.c_str(), link.data(), link.size())) ==
               static_cast<ssize_t>(link.size())) {
            link.resize(link.size() * 2);
        }
        if (n < 0) {
            cannotWrite(path, std::strerror(errno));
        }
        link.resize(static_cast<size_t>(n));
        if (link.empty() || link[0] != '/') {
            size_t slash = name.rfind('/');
            link = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + link;
        }
        name = std::move(link);
    }
}

// Writes the movie to a temporary file beside `target`, then renames it over `target`: a
// failed save leaves no partial movie and keeps an earlier one.
size_t replaceFile(const Movie& movie, const std::string& path, const std::string& target,
                   int level) {
    std::string tmp = target + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        cannotWrite(path, std::strerror(errno));
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        cannotWrite(path, std::strerror(err));
    }
    FileSink sink(f, path);
    try {
        size_t n = movie.save(sink, level);
        sink.close();
        if (std::rename(tmp.c_str(), target.c_str()) != 0) {
            cannotWrite(path, std::strerror(errno));
        }
        return n;
    } catch (...) {
        try {
            sink.close();
        } catch (const Error&) {
            // the first failure is the one to report
        }
        ::unlink(tmp.c_str());
        throw;
    }
}

// Streams the movie into a pipe or a character device, as any write to it would.
size_t writeThrough(const Movie& movie, const std::string& path, int level) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        cannotWrite(path, std::strerror(errno));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        ::close(fd);
        cannotWrite(path, "it was replaced while the movie was being saved");
    }
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        int err = errno;
        ::close(fd);
        cannotWrite(path, std::strerror(err));
    }
    FileSink sink(f, path);
    size_t n = movie.save(sink, level);
    sink.close();
    return n;
}

}  // namespace

size_t Movie::saveFile(const std::string& path, int level) const {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            cannotWrite(path, std::strerror(errno));
        }
        // A missing name, or a link to one: the movie is made there.
        return replaceFile(*this, path, finalName(path), level);
    }
    if (S_ISREG(st.st_mode)) {
        return replaceFile(*this, path, finalName(path), level);
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        return writeThrough(*this, path, level);
    }
    if (S_ISDIR(st.st_mode)) {
        cannotWrite(path, std::strerror(EISDIR));
    }
    cannotWrite(path, S_ISBLK(st.st_mode)    ? "it is a block device, not a file"
                      : S_ISSOCK(st.st_mode) ? "it is a socket, not a file"
                                             : "it is not a file");
}

std::vector<uint8_t> Movie::bytes(int level) const {
    MemorySink sink;
    save(sink, level);
    return std::move(sink.bytes);
}

}  // namespace swf
