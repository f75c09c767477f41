// The movie object model and its writer.
//
// Lengths are in twips (1/20 pixel) as doubles and are rounded to whole twips where they are
// stored; angles are degrees, counter-clockwise as seen on the stage. Objects are shared:
// the same shape, sprite or bitmap may be placed many times and in many timelines; each is
// defined once in a saved movie, before its first placement, after what it depends on.
// Character ids are given at save time, so saving never changes the objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "swf/actions.h"
#include "swf/bits.h"
#include "swf/error.h"
#include "swf/format.h"

namespace swf {

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color&) const = default;
};

class WriteContext;

class Character {
  public:
    virtual ~Character() = default;
    // Characters that must be defined before this one.
    virtual void dependencies(std::vector<const Character*>& out) const = 0;
    // Appends this character's definition tag(s), using ids already given to dependencies.
    virtual void define(WriteContext& ctx, uint16_t id) const = 0;
};

class Shape;

class Bitmap : public Character, public std::enable_shared_from_this<Bitmap> {
  public:
    // Takes the bytes of a baseline JPEG file; throws swf::Error when they are not one.
    static std::shared_ptr<Bitmap> fromJpeg(std::vector<uint8_t> data);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& data() const { return data_; }

    // A shape of the picture's size (one pixel per 20 twips) filled with the picture, its
    // top-left corner at the origin. The same shape every time.
    std::shared_ptr<Shape> shape();

    void dependencies(std::vector<const Character*>&) const override {}
    void define(WriteContext& ctx, uint16_t id) const override;

  private:
    Bitmap() = default;
    std::vector<uint8_t> data_;
    int width_ = 0, height_ = 0;
    std::weak_ptr<Shape> shape_;
};

struct FillStyle {
    enum class Type : uint8_t { Solid = 0x00, TiledBitmap = 0x40, ClippedBitmap = 0x41 };
    Type type = Type::Solid;
    Color color;
    std::shared_ptr<Bitmap> bitmap;
    Matrix matrix;  // bitmap fills: maps picture pixels into the shape
};

struct LineStyle {
    uint16_t width = 0;  // twips
    Color color;
};

struct ShapeRecord {
    enum class Kind : uint8_t { Style, Line, Curve };
    Kind kind = Kind::Style;
    // Style: which fields change, and the new values (a move is absolute).
    bool hasMove = false, hasFill0 = false, hasFill1 = false, hasLine = false;
    int32_t moveX = 0, moveY = 0;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    // Line: (dx, dy); Curve: control (dx, dy) from the pen, anchor (ax, ay) from the control.
    int32_t dx = 0, dy = 0, ax = 0, ay = 0;
};

class Shape : public Character {
  public:
    // Adds a fill style and returns its index (1-based) for setLeftFill/setRightFill.
    uint32_t addSolidFill(Color c);
    // `matrix` maps picture pixels into the shape; by default a picture pixel covers a pixel
    // (kTwipsPerPixel twips).
    uint32_t addBitmapFill(std::shared_ptr<Bitmap> bitmap, bool clipped = true,
                           const Matrix* matrix = nullptr);
    const std::vector<FillStyle>& fills() const { return fills_; }
    const std::vector<LineStyle>& lines() const { return lines_; }

    // Fill on the left / right of the edges that follow (0: none).
    void setLeftFill(uint32_t index);
    void setRightFill(uint32_t index);
    // Line for the edges that follow; a width of 0 means no line.
    void setLine(double widthTwips, Color c);

    void movePenTo(double x, double y);
    void movePen(double dx, double dy);
    void drawLineTo(double x, double y);
    void drawLine(double dx, double dy);
    // One quadratic curve: control point and anchor, absolute.
    void drawCurveTo(double cx, double cy, double ax, double ay);
    // Relative: control from the pen, anchor from the control point.
    void drawCurve(double cdx, double cdy, double adx, double ady);
    // A closed circle of radius r around the pen, eight curves; the pen stays at the centre.
    void drawCircle(double r);

    double penX() const { return penX_; }
    double penY() const { return penY_; }
    const std::vector<ShapeRecord>& records() const { return records_; }
    // Encloses every point and control point, widened by half the widest line used.
    Rect bounds() const;
    // 1, 2 or 3: the DefineShape tag this shape needs.
    int tagVersion() const;

    void dependencies(std::vector<const Character*>& out) const override;
    void define(WriteContext& ctx, uint16_t id) const override;

  private:
    void flushStyle();
    void touch(int32_t x, int32_t y);
    void lineTo(int32_t x, int32_t y);
    void curveTo(double cx, double cy, double ax, double ay, int depth);

    std::vector<FillStyle> fills_;
    std::vector<LineStyle> lines_;
    std::vector<ShapeRecord> records_;
    // Pen position in whole twips, and style changes not yet written.
    int32_t penX_ = 0, penY_ = 0;
    bool pendingMove_ = false, pendingFill0_ = false, pendingFill1_ = false, pendingLine_ = false;
    uint32_t fill0_ = 0, fill1_ = 0, line_ = 0;
    bool hasPoints_ = false;
    int32_t minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
    uint16_t widestLine_ = 0;
};

class Action {
  public:
    explicit Action(std::string_view source) : script_(source) {}
    const ActionScript& script() const { return script_; }

  private:
    ActionScript script_;
};

class Timeline;

class DisplayItem : public std::enable_shared_from_this<DisplayItem> {
  public:
    void moveTo(double x, double y);
    void move(double dx, double dy);
    void scaleTo(double sx, double sy);
    void scale(double fx, double fy);
    void rotateTo(double degrees);
    void rotate(double degrees);
    // Depth 1 to 65535.
    void setDepth(int depth);
    // Makes the item a mask of the items above it up to this depth (1 to 65535).
    void setMaskLevel(int level);
    void setName(std::string_view name);
    // Takes the item off its timeline from the current frame on.
    void remove();

    uint16_t depth() const { return depth_; }
    uint16_t maskLevel() const { return clip_; }
    double x() const { return x_; }
    double y() const { return y_; }
    double xScale() const { return sx_; }
    double yScale() const { return sy_; }
    double rotation() const { return rot_; }
    bool removed() const { return removed_; }
    Matrix matrix() const { return Matrix::fromTransform(x_, y_, sx_, sy_, rot_); }
    const std::shared_ptr<Character>& character() const { return character_; }

  private:
    friend class Timeline;
    void changed(bool matrix, bool clip, bool name);

    std::weak_ptr<Timeline> timeline_;
    std::shared_ptr<Character> character_;
    uint16_t depth_ = 1;
    double x_ = 0, y_ = 0, sx_ = 1, sy_ = 1, rot_ = 0;
    uint16_t clip_ = 0;
    std::string name_;
    // What the timeline has written so far.
    bool placed_ = false;
    uint16_t placedDepth_ = 0;
    bool removed_ = false;
    bool dirty_ = false;
    bool matrixChanged_ = false, clipChanged_ = false, nameChanged_ = false;
};

// One placement of a frame: a PlaceObject2 tag.
struct PlaceOp {
    PlaceKind kind = PlaceKind::Place;
    uint16_t depth = 0;
    std::shared_ptr<Character> character;  // Place and Replace
    bool hasMatrix = false;
    Matrix matrix;
    bool hasClip = false;
    uint16_t clip = 0;
    bool hasName = false;
    std::string name;
};
struct FrameOp {
    enum class Kind : uint8_t { Remove, Place, Action };
    Kind kind = Kind::Place;
    PlaceOp place;                   // Remove: only place.depth counts
    std::shared_ptr<Action> action;  // Action

    static FrameOp remove(uint16_t depth) {
        FrameOp op;
        op.kind = Kind::Remove;
        op.place.depth = depth;
        return op;
    }
};
using Frame = std::vector<FrameOp>;

class Timeline : public std::enable_shared_from_this<Timeline> {
  public:
    // Places the character at the next depth (1, 2, 3, ...).
    std::shared_ptr<DisplayItem> add(std::shared_ptr<Character> c);
    void addAction(std::shared_ptr<Action> a);
    // Throws swf::Error when the item belongs to another timeline.
    void remove(DisplayItem& item);
    // Ends the current frame: the changes made in it are written once, now.
    void nextFrame();

    // Finished frames.
    const std::vector<Frame>& frames() const { return frames_; }
    // What the current frame would write if it ended now.
    Frame pending() const;
    bool hasPending() const { return !dirty_.empty() || !actions_.empty(); }
    // Finished frames, plus the current one when it holds anything.
    size_t frameCount() const { return frames_.size() + (hasPending() ? 1 : 0); }
    // Calls fn on every frame that frameCount() counts, in order.
    template <class Fn>
    void forEachFrame(Fn&& fn) const {
        for (const Frame& f : frames_) {
            fn(f);
        }
        if (hasPending()) {
            fn(pending());
        }
    }

  private:
    friend class DisplayItem;
    friend class Sprite;
    void markDirty(DisplayItem& item);
    // Moves out the characters of the finished frames and of pending items held nowhere
    // else; used when a sprite is freed.
    void releaseCharacters(std::vector<std::shared_ptr<Character>>& out);

    std::vector<Frame> frames_;
    std::vector<std::shared_ptr<Action>> actions_;  // of the current frame
    std::vector<std::shared_ptr<DisplayItem>> dirty_;
    uint32_t nextDepth_ = 1;
};

class Sprite : public Character {
  public:
    Sprite() : timeline_(std::make_shared<Timeline>()) {}
    ~Sprite() override;
    Timeline& timeline() { return *timeline_; }
    const Timeline& timeline() const { return *timeline_; }

    void dependencies(std::vector<const Character*>& out) const override;
    void define(WriteContext& ctx, uint16_t id) const override;

  private:
    std::shared_ptr<Timeline> timeline_;
};

class Button : public Character {
  public:
    // State flags of a record.
    static constexpr uint8_t kUp = 0x01, kOver = 0x02, kDown = 0x04, kHit = 0x08;
    static constexpr uint8_t kAllStates = kUp | kOver | kDown | kHit;
    // Event flags of a condition action, in the bit order of the format.
    static constexpr uint16_t kMouseOver = 0x0001, kMouseOut = 0x0002, kMouseDown = 0x0004,
                              kMouseUp = 0x0008, kDragOut = 0x0010, kDragOver = 0x0020,
                              kMouseUpOutside = 0x0040, kMenuDragOver = 0x0080,
                              kMenuDragOut = 0x0100;
    static uint16_t keyPress(uint8_t key) { return static_cast<uint16_t>((key & 0x7f) << 9); }

    // Throws swf::Error when no state flag is given.
    void addCharacter(std::shared_ptr<Character> c, uint8_t states);
    // Throws swf::Error when no event flag is given.
    void addAction(std::shared_ptr<Action> a, uint16_t events);

    struct Record {
        std::shared_ptr<Character> character;
        uint8_t states;
        uint16_t depth;
    };
    struct CondAction {
        std::shared_ptr<Action> action;
        uint16_t events;
    };
    const std::vector<Record>& records() const { return records_; }
    const std::vector<CondAction>& actions() const { return actions_; }

    void dependencies(std::vector<const Character*>& out) const override;
    void define(WriteContext& ctx, uint16_t id) const override;

  private:
    std::vector<Record> records_;
    std::vector<CondAction> actions_;
};

// Where a saved movie goes.
class Sink {
  public:
    virtual ~Sink() = default;
    // Throws swf::Error on failure.
    virtual void write(const uint8_t* data, size_t n) = 0;
};

class FileSink : public Sink {
  public:
    explicit FileSink(const std::string& path);
    // Takes over an open file; `name` is used in messages.
    FileSink(std::FILE* f, const std::string& name);
    ~FileSink() override;
    void write(const uint8_t* data, size_t n) override;
    // Flushes and closes; throws swf::Error when the data could not be written.
    void close();

  private:
    std::string path_;
    std::FILE* f_ = nullptr;
};

class MemorySink : public Sink {
  public:
    void write(const uint8_t* data, size_t n) override {
        bytes.insert(bytes.end(), data, data + n);
    }
    std::vector<uint8_t> bytes;
};

class Movie {
  public:
    explicit Movie(int version = 6);

    int version() const { return version_; }
    void setRate(double fps);
    // Stage size in twips.
    void setDimension(double width, double height);
    void setBackground(Color c);

    Timeline& timeline() { return *timeline_; }
    const Timeline& timeline() const { return *timeline_; }

    // Writes the movie. level < 0: uncompressed ("FWS"); 0 to 9: zlib at that level ("CWS",
    // SWF 6 and later only; earlier versions are written uncompressed). Returns the number
    // of bytes written. Throws swf::Error when a limit of the format is passed or the sink
    // fails.
    size_t save(Sink& sink, int level) const;
    // Saves to what `path` names, as a write to it would land:
    // - a regular file or a missing name: the movie goes to a temporary file beside it,
    //   renamed over the name once it is whole, so a failed save keeps the earlier file;
    // - a symbolic link: the same for the file it points to (a dangling link's target is
    //   made); the link stays;
    // - a pipe or a character device (a FIFO, /dev/null): the movie is streamed into it,
    //   waiting for a pipe's reader as any writer does;
    // - anything else (a folder, a block device, a socket): refused.
    // Throws swf::Error naming the path and the cause.
    size_t saveFile(const std::string& path, int level) const;
    std::vector<uint8_t> bytes(int level = -1) const;

  private:
    int version_;
    double rate_ = 12;
    int32_t width_ = 320 * kTwipsPerPixel, height_ = 240 * kTwipsPerPixel;
    bool hasBackground_ = false;
    Color background_{255, 255, 255, 255};
    std::shared_ptr<Timeline> timeline_;
};

// Tags of a movie being saved: small tags are gathered in owned buffers; picture data is
// referenced where it lies, so saving does not copy it.
class WriteContext {
  public:
    explicit WriteContext(int version) : version_(version) {}
    int version() const { return version_; }

    // Gives the character an id and defines it (and first what it depends on) unless
    // that is done already. Throws swf::Error for a sprite that contains itself or when
    // ids run out.
    uint16_t require(const Character* c);
    uint16_t idOf(const Character* c) const;

    // Where the next encoded tags go.
    std::vector<uint8_t>& out();
    // A tag whose body is `head` followed by `data`, which is not copied.
    void tagWithData(TagCode code, const std::vector<uint8_t>& head, const uint8_t* data, size_t n);
    // Control tags of one frame (no ShowFrame).
    void frameTags(std::vector<uint8_t>& out, const Frame& frame) const;

    struct Chunk {
        std::vector<uint8_t> owned;
        const uint8_t* ref = nullptr;
        size_t refSize = 0;
    };
    const std::vector<Chunk>& chunks() const { return chunks_; }
    // Bytes of all the tags so far.
    size_t size() const;

  private:
    int version_;
    std::vector<Chunk> chunks_;
    std::unordered_map<const Character*, uint16_t> ids_;
    std::unordered_map<const Character*, bool> inProgress_;
    uint32_t lastId_ = 0;
};

}  // namespace swf
