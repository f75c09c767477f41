// Reading movies back into the object model: what the library writes comes back equal and
// saves to the same bytes; what the model cannot hold is left out and named; damaged files
// are refused with the place of the damage.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model_equal.h"
#include "swf/movie.h"
#include "swf/reader.h"
#include "swf/tags.h"
#include "tag_reader.h"

namespace swf = tevrano::swf;

namespace {

using namespace swftest;
using swf::PlaceFlag;
using swf::PlaceKind;

// A baseline JPEG's structure (the library checks markers, not pixels).
Bytes jpeg(int width, int height) {
    // The segment length 17 covers itself (2), the precision (1), height and width (4), the
    // component count (1) and three bytes for each of three components. The height comes before
    // the width, each with its high byte first.
    Bytes b = {0xFF,
               0xD8,
               0xFF,
               0xC0,
               0x00,
               17,
               8,
               static_cast<uint8_t>(height >> 8),
               static_cast<uint8_t>(height),
               static_cast<uint8_t>(width >> 8),
               static_cast<uint8_t>(width),
               3};
    for (uint8_t c = 1; c <= 3; ++c) {
        b.insert(b.end(), {c, 0x11, 0x00});
    }
    // The scan header's length of 8 counts from the length field itself, so the final two bytes of
    // this row are the picture's data.
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0x34});
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// drawLine takes distances, not positions. The four steps add up to zero in both directions, so
// the outline closes at its start.
std::shared_ptr<swf::Shape> rect(double w, double h, swf::Color c) {
    auto s = std::make_shared<swf::Shape>();
    s->setLeftFill(s->addSolidFill(c));
    s->drawLine(w, 0);
    s->drawLine(0, h);
    s->drawLine(-w, 0);
    s->drawLine(0, -h);
    return s;
}

// A movie that uses everything the writer can write: the three shape tags, both fill
// sides, line styles, curves, bitmap fills (clipped and tiled), nested sprites with their
// own frames, a mask, a button with conditions, names, removals and actions.
swf::Movie everything(int version) {
    swf::Movie m(version);
    m.setRate(31);
    m.setDimension(720 * 20, 540 * 20);
    m.setBackground({0x33, 0x33, 0x33, 255});
    // The same bitmap object serves twice, through its own shape in the sprite and as the tiled
    // fill of the drawing, so reading back must handle a picture with two users.
    auto picture = swf::Bitmap::fromJpeg(jpeg(16, 8));
    auto pic = std::make_shared<swf::Sprite>();
    pic->timeline().add(picture->shape());
    pic->timeline().nextFrame();

    auto art = std::make_shared<swf::Shape>();
    uint32_t red = art->addSolidFill({255, 0, 0, 255});
    uint32_t glass = art->addSolidFill({0, 0, 255, 128});  // needs DefineShape3
    art->setLine(40, {0, 255, 0, 255});
    // With both sides set, the edges that follow carry two fills, one opaque and one translucent.
    art->setLeftFill(red);
    art->setRightFill(glass);
    art->drawLineTo(400, 0);
    art->drawCurveTo(600, 200, 400, 400);
    art->setLine(0, {});
    art->drawLineTo(0, 400);
    art->drawLineTo(0, 0);
    art->movePenTo(1000, 1000);
    art->drawCircle(300);
    swf::Matrix tiles = swf::Matrix::fromTransform(100, 50, 40, 40, 30);
    uint32_t tiled = art->addBitmapFill(picture, false, &tiles);
    art->setRightFill(tiled);
    art->drawLine(-200, 300);

    auto many = std::make_shared<swf::Shape>();  // more than 254 fills: DefineShape2
    for (int i = 0; i < 300; ++i) {
        // The cast wraps after 255, so the 257th fill has the colour of the first. They remain
        // separate entries, and a reader that merged equal colours would shift the indices.
        many->addSolidFill({static_cast<uint8_t>(i), 0, 0, 255});
    }
    // Fill numbers start at 1, so 300 is the last of the 300 fills.
    many->setRightFill(300);
    many->drawLine(100, 0);
    many->drawLine(0, 100);
    many->drawLine(-100, 0);

    auto piece = std::make_shared<swf::Sprite>();
    piece->timeline().add(rect(7200, 5400, {255, 125, 0, 255}));
    piece->timeline().nextFrame();
    auto mask = std::make_shared<swf::Sprite>();
    auto left = mask->timeline().add(piece);
    // A horizontal scale of 0 is a valid starting point: the piece is placed but has no width
    // until the later frames widen it.
    left->scaleTo(0, 1);
    auto right = mask->timeline().add(piece);
    right->rotateTo(180);
    // Turned by 180 degrees, the piece extends left and up from its origin. Moving that origin to
    // 14400, 10800 puts it at the stage's lower right corner, opposite the other piece.
    right->moveTo(14400, 10800);
    mask->timeline().nextFrame();
    // Each pass changes both items and ends a frame, so the sprite gets three frames of pure moves
    // after its first placement.
    for (double v : {0.25, 0.75, 1.0}) {
        left->scaleTo(v, 1);
        right->scaleTo(v, 1);
        mask->timeline().nextFrame();
    }
    // The last frame of the sprite holds an action and no placement, a case of its own for the
    // reader.
    mask->timeline().addAction(std::make_shared<swf::Action>("stop();"));
    mask->timeline().nextFrame();

    auto button = std::make_shared<swf::Button>();
    auto triangle = std::make_shared<swf::Shape>();
    triangle->setRightFill(triangle->addSolidFill({255, 0, 0, 255}));
    triangle->drawLine(600, 400);
    triangle->drawLine(-600, 400);
    triangle->drawLine(0, -800);
    button->addCharacter(triangle, swf::Button::kAllStates);
    button->addCharacter(rect(100, 100, {0, 0, 0, 255}), swf::Button::kOver);
    button->addAction(std::make_shared<swf::Action>("play();"),
                      swf::Button::kMouseUp | swf::Button::kMouseUpOutside);
    button->addAction(std::make_shared<swf::Action>("trace('over');"), swf::Button::kMouseOver);

    swf::Timeline& t = m.timeline();
    // An empty shape at depth 16000 matches the mask level set below. It is placed in the first
    // frame, before the mask exists.
    auto holder = t.add(std::make_shared<swf::Shape>());
    holder->setDepth(16000);
    t.nextFrame();
    auto masking = t.add(mask);
    masking->moveTo(200, 200);
    masking->setMaskLevel(16000);
    auto shown = t.add(pic);
    shown->moveTo(200, 200);
    shown->setName("slide");
    auto drawn = t.add(art);
    drawn->rotateTo(37.5);
    drawn->scaleTo(1.5, 0.5);
    t.add(many);
    // The sprite's frame count is 0, and it must come back as 0 and not as one empty frame.
    t.add(std::make_shared<swf::Sprite>());  // a sprite without frames
    // The version 4 script leaves out true, null, undefined and the negative zero. The others
    // include them, so each kind of value has to survive the trip through the action bytes.
    std::string script = version >= 5 ? "stop(); stopped = true; x = 1.5; s = 'it\\'s'; n = null; "
                                        "u = undefined; trace(3e9); z = -0;"
                                      : "stop(); x = 1.5; s = 'it\\'s'; trace(3e9);";
    t.addAction(std::make_shared<swf::Action>(script));
    t.nextFrame();
    auto play = t.add(button);
    play->moveTo(12800, 9600);
    t.addAction(std::make_shared<swf::Action>("gotoAndPlay(3); gotoAndStop(2); nextFrame();"));
    t.nextFrame();
    // The mask was placed two frames earlier, so this writes a removal, while the move on the next
    // line writes a change without a character.
    masking->remove();
    drawn->moveTo(-40, 20);
    t.addAction(std::make_shared<swf::Action>("prevFrame(); play();"));
    t.nextFrame();
    return m;
}

// A movie of the given tags (without End) behind a header.
Bytes assemble(const std::vector<Tag>& tags, int version = 6,
               swf::Rect stage = swf::Rect{0, 400 * 20, 0, 300 * 20}) {
    Bytes body;
    size_t frames = 0;
    for (const Tag& t : tags) {
        swf::writeTag(body, t.code, t.body);
        // Counting the ShowFrame tags keeps the header in step with the body. Only top-level tags
        // count, as a sprite's frames are hidden inside its own body.
        frames += t.code == TagCode::ShowFrame;
    }
    swf::writeEnd(body);
    swf::BitWriter head;
    swf::writeRect(head, stage);
    // The rate is 8.8 fixed point, so 12 frames per second is 12 shifted left by eight bits.
    head.u16(12 << 8);
    head.u16(static_cast<uint16_t>(frames));
    // The length covers the signature, version and length field (8 bytes) as well as the rest of
    // the header and the tags. Readers compare it with the data, so it has to be right in files
    // meant to be good.
    size_t total = 8 + head.size() + body.size();
    Bytes out = {'F',
                 'W',
                 'S',
                 static_cast<uint8_t>(version),
                 static_cast<uint8_t>(total),
                 static_cast<uint8_t>(total >> 8),
                 static_cast<uint8_t>(total >> 16),
                 static_cast<uint8_t>(total >> 24)};
    out.insert(out.end(), head.data().begin(), head.data().end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Tag tag(TagCode code, Bytes body = {}) {
    return Tag{code, std::move(body)};
}

// The library's writer produces a whole tag with its header. Reading that back strips the header,
// which lets a test alter the body or put it into a tag list. The id is passed separately, so op
// needs no character and may name an id that nothing defines.
Bytes placeTag(const swf::PlaceOp& op, uint16_t id) {
    Bytes out;
    swf::writePlaceObject2(out, op, id);
    return tagsOf(out, 0)[0].body;
}

swf::ReadResult read(const Bytes& b) {
    return swf::readMovie(b.data(), b.size());
}

// Returns the message so that callers can search it. The text for a successful read contains none
// of the words they look for, so a damaged file that is accepted fails the search. Exceptions of
// other types are not caught and fail the test.
std::string failure(const Bytes& b) {
    try {
        read(b);
    } catch (const swf::Error& e) {
        return e.what();
    }
    return "(read without an error)";
}

TEST(Reader, WhatTheLibraryWritesReadsBackEqualAndSavesToTheSameBytes) {
    for (int version : {4, 6, 8}) {
        swf::Movie m = everything(version);
        for (int level : {-1, 9}) {
            SCOPED_TRACE("version " + std::to_string(version) + ", level " + std::to_string(level));
            Bytes saved = m.bytes(level);
            swf::ReadResult r = read(saved);
            // Asking for level 9 at version 4 still gives an uncompressed file, so the flag
            // depends on both the level and the version.
            EXPECT_EQ(r.compressed, level >= 0 && version >= 6);
            // The streamed message is evaluated only when the expectation fails, so skipped[0] is
            // not touched while the list is empty.
            EXPECT_TRUE(r.skipped.empty()) << r.skipped[0].what;
            EXPECT_EQ(r.stage, (swf::Rect{0, 720 * 20, 0, 540 * 20}));
            // Saving must use the level the original was saved with, because compressed bytes
            // depend on it.
            EXPECT_EQ(r.movie->bytes(level), saved);
            EXPECT_EQ(modelDifference(m, *r.movie), "");
        }
    }
}

TEST(Reader, SlideshowMoviesOfTheScriptSaveToTheSameBytesAgain) {
    // Written by the slideshow script through the movie extension: masks of every kind,
    // pictures, buttons, halts; compressed at level 9 as the script saves, and one plain.
    size_t seen = 0;
    // Each entry in the directory is taken for a movie, so a stray file there makes the test fail.
    for (const auto& e : std::filesystem::directory_iterator(TEVRANO_MOVIE_CORPUS)) {
        std::ifstream in(e.path(), std::ios::binary);
        // The extra parentheses around the first argument stop the line from being parsed as a
        // function declaration.
        Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        swf::ReadResult r = read(file);
        EXPECT_TRUE(r.skipped.empty()) << e.path();
        EXPECT_GT(r.movie->timeline().frames().size(), 20u) << e.path();
        // The reader reports only whether the file was compressed, not the level. Files packed at
        // a level other than 9 could fail to match even if they were read correctly.
        EXPECT_EQ(r.movie->bytes(r.compressed ? 9 : -1), file) << e.path();
        ++seen;
    }
    // Without this count an empty directory would pass, as the loop would check nothing.
    EXPECT_GE(seen, 3u);
}

TEST(Reader, ReplacementsAndColourTransformsComeBackAsTheyWereWritten) {
    // The timeline API never replaces or tints; the tags can, and read back as they are.
    swf::Movie m;
    auto a = rect(100, 100, {255, 0, 0, 255});
    auto b = rect(50, 50, {0, 255, 0, 255});
    m.timeline().add(a);
    m.timeline().nextFrame();
    m.timeline().add(b);
    m.timeline().nextFrame();
    std::vector<Tag> tags = movieTags(m);
    // assemble writes its own End, so the one from the saved movie has to go.
    tags.pop_back();  // End
    swf::PlaceOp replace;
    replace.kind = PlaceKind::Replace;
    replace.depth = 1;
    replace.hasColorTransform = true;
    replace.colorTransform.multG = 128;
    // Multipliers are in 1/256, so 128 halves the green. The additions include a negative one,
    // which must keep its sign.
    replace.colorTransform.addB = -255;
    replace.colorTransform.addA = 12;
    ASSERT_EQ(tags[4].code, TagCode::PlaceObject2);
    // Index 4 is the second frame's placement, after the first frame's three tags and the second
    // shape's definition. It now puts character 2 at depth 1, where the first shape stands,
    // instead of at depth 2.
    tags[4].body = placeTag(replace, 2);
    Bytes file = assemble(tags);
    swf::ReadResult r = read(file);
    const swf::PlaceOp& op = r.movie->timeline().frames()[1][0].place;
    EXPECT_EQ(op.kind, PlaceKind::Replace);
    EXPECT_EQ(op.depth, 1);
    EXPECT_TRUE(op.hasColorTransform);
    EXPECT_EQ(op.colorTransform, replace.colorTransform);
    EXPECT_EQ(r.movie->bytes(-1), file);
}

TEST(Reader, AStageAwayFromTheOriginKeepsItsCorner) {
    // The values are left, right, top and bottom edges, not a corner and a size: the width is 6000
    // - (-2000) = 8000 and the height 4000 - 1000 = 3000.
    swf::Rect stage{-2000, 6000, 1000, 4000};
    Bytes file = assemble({tag(TagCode::ShowFrame)}, 6, stage);
    swf::ReadResult r = read(file);
    EXPECT_EQ(r.stage, stage);
    EXPECT_EQ(r.movie->left(), -2000);
    EXPECT_EQ(r.movie->top(), 1000);
    EXPECT_EQ(r.movie->width(), 8000);
    EXPECT_EQ(r.movie->height(), 3000);
    EXPECT_EQ(r.movie->bytes(-1), file);
}

TEST(Reader, WhatTheModelCannotHoldIsLeftOutAndNamed) {
    Bytes text = {9, 0, 1, 2, 3};  // DefineText of character 9 (its body is not read)
    swf::PlaceOp placeText;
    placeText.depth = 3;
    swf::PlaceOp clipActions;
    clipActions.depth = 4;
    Bytes withClipActions = placeTag(clipActions, 1);
    // Only the flag is set, and no clip action data follows. The reader has to report the actions
    // and still keep the placement, whose fields come before them.
    withClipActions[0] |= PlaceFlag::kHasClipActions;
    // GetURL("", "") between a stop and a play: the two calls stay, in order.
    Bytes actions = {0x07, 0x83, 0x02, 0x00, 0x00, 0x00, 0x06, 0x00};
    Bytes frameLabel = {'a', 0};
    std::vector<Tag> tags = {
        {static_cast<TagCode>(43), frameLabel}, {static_cast<TagCode>(200), {}},
        {static_cast<TagCode>(11), text},       tag(TagCode::PlaceObject2, placeTag(placeText, 9)),
        tag(TagCode::DoAction, actions),        tag(TagCode::ShowFrame),
    };
    // The shape for the placement with clip actions, first in the file.
    swf::Movie shapeMovie;
    shapeMovie.timeline().add(rect(10, 10, {0, 0, 0, 255}));
    // The definition is taken from a small saved movie, where it has id 1, the id used by the
    // placement with clip actions.
    tags.insert(tags.begin(), movieTags(shapeMovie)[0]);
    // Inserted before the ShowFrame, so the placement still belongs to frame 1.
    tags.insert(tags.end() - 1, tag(TagCode::PlaceObject2, withClipActions));
    swf::ReadResult r = read(assemble(tags));

    std::vector<std::string> seen;
    for (const swf::Skipped& s : r.skipped) {
        seen.push_back(s.what + " @ " + s.where);
    }
    // The reports come in file order. The placement of character 9 gives a second entry that names
    // the cause, because leaving out the text also leaves that placement with nothing to show.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "FrameLabel (tag 43) @ frame 1",
                        "unknown (tag 200) @ frame 1",
                        "DefineText (tag 11) @ character 9",
                        "a placement of character 9, which was left out (DefineText (tag 11)) "
                        "@ frame 1",
                        "action GetURL @ frame 1",
                        "the clip actions of a placement @ frame 1",
                    }));
    EXPECT_EQ(r.skipped[1].code, 200);
    // For a left-out action the code is that of the action, not of the DoAction tag around it.
    EXPECT_EQ(r.skipped[4].code, 0x83);
    // at() throws when there are no frames, which fails the test cleanly where plain indexing
    // would be undefined.
    const swf::Frame& frame = r.movie->timeline().frames().at(0);
    ASSERT_EQ(frame.size(), 2u) << "the action and the placement with clip actions";
    EXPECT_EQ(frame[0].action->script().source(), "stop();\nplay();");
    EXPECT_EQ(frame[1].place.depth, 4);
}

TEST(Reader, ShapesWithNewStylesInTheMiddleKeepTheirFills) {
    // Fill 1 of a second style array, chosen in the record that brings it: the fill the
    // edges after it use is the shape's second.
    swf::BitWriter w;
    // One solid fill, no lines, one bit a fill index and none a line index.
    auto styles = [&](uint8_t r, uint8_t g, uint8_t b) {
        w.u8(1);
        w.u8(0x00);
        w.u8(r), w.u8(g), w.u8(b);
        w.u8(0);
        // The two 4-bit widths apply to the records after this array. One bit can hold fill index
        // 0 or 1, and a width of 0 leaves no room for line indices.
        w.ub(1, 4);
        w.ub(0, 4);
    };
    w.u16(1);
    swf::writeRect(w, swf::Rect{0, 200, 0, 200});
    styles(255, 0, 0);
    // The leading 0 marks a style change and not an edge. Its parts follow in a fixed order: the
    // move, the fill index, and then the new styles.
    w.ub(0, 1), w.ub(0x10 | 0x02 | 0x01, 5);  // new styles, fill 0, move
    w.ub(8, 5), w.sb(0, 8), w.sb(0, 8);
    // This index is written before the new array, so its width is the one from the first array.
    // Both arrays declare one bit here. In the model it becomes 2, because the first array already
    // holds one fill.
    w.ub(1, 1);  // fill 0 = 1, of the new array
    styles(0, 0, 255);
    // An edge stores its bit width less two, so the 8-bit distance is announced as 6. The two zero
    // flags make it a horizontal line with a single distance.
    w.ub(1, 1), w.ub(1, 1), w.ub(8 - 2, 4), w.ub(0, 1), w.ub(0, 1), w.sb(100, 8);  // a line
    // Six zero bits end the shape: a record that is not an edge and has no flags set.
    w.ub(0, 6);
    w.align();
    swf::PlaceOp place;
    place.depth = 1;
    std::vector<Tag> tags = {tag(TagCode::DefineShape2, w.data()),
                             tag(TagCode::PlaceObject2, placeTag(place, 1)),
                             tag(TagCode::ShowFrame)};
    swf::ReadResult r = read(assemble(tags));
    auto shape =
        std::dynamic_pointer_cast<swf::Shape>(r.movie->timeline().frames()[0][0].place.character);
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->fills().size(), 2u);
    EXPECT_EQ(shape->fills()[1].color, (swf::Color{0, 0, 255, 255}));
    EXPECT_EQ(shape->records()[0].fill0, 2u);
    // The only edge runs 100 to the right, so these bounds are the ones stated in the tag and are
    // not worked out from the edges.
    EXPECT_EQ(shape->bounds(), (swf::Rect{0, 200, 0, 200}));
}

TEST(Reader, DamagedFilesAreRefusedWithWhatAndWhere) {
    Bytes good = everything(6).bytes(-1);
    // Each change works on its own copy, so the cases cannot affect one another.
    auto with = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    Bytes longTag = assemble({});
    longTag.resize(longTag.size() - 2);  // End
    // The header announces 1000 bytes and only 5 follow, which leaves the 995 the message has to
    // name.
    swf::writeTagHeader(longTag, TagCode::DoAction, 1000, true);
    longTag.insert(longTag.end(), 5, 0);
    // The stated length is brought back in line with the data, so the overlong tag is the only
    // damage. One byte is enough because the file is shorter than 256 bytes.
    longTag[4] = static_cast<uint8_t>(longTag.size());
    Bytes compressedGarbage = {'C', 'W', 'S', 6, 200, 0, 0, 0, 0x78, 0x9c, 1, 2, 3, 4, 5, 6};

    swf::Movie plain;
    plain.timeline().add(rect(10, 10, {0, 0, 0, 255}));
    plain.timeline().nextFrame();
    std::vector<Tag> shapeTags = movieTags(plain);
    shapeTags.pop_back();
    std::vector<Tag> twice = shapeTags;
    // The same DefineShape appears twice in a row, so the second one repeats id 1.
    twice.insert(twice.begin(), shapeTags[0]);
    std::vector<Tag> undefinedPlace = shapeTags;
    swf::PlaceOp p;
    p.depth = 2;
    // The placement goes in before the ShowFrame, which is why the message must say frame 1.
    undefinedPlace.insert(undefinedPlace.end() - 1, tag(TagCode::PlaceObject2, placeTag(p, 99)));
    // The first four bytes are the sprite's id, 1, and its frame count, 1. The placement added
    // below names character 1 again, the sprite being read.
    Bytes selfSprite = {1, 0, 1, 0};
    {
        Bytes inner;
        swf::writePlaceObject2(inner, p, 1);
        swf::writeShowFrame(inner);
        swf::writeEnd(inner);
        selfSprite.insert(selfSprite.end(), inner.begin(), inner.end());
    }
    swf::BitWriter badStyle;  // fill 0 = 3 of a shape with one fill
    badStyle.u16(1);
    swf::writeRect(badStyle, swf::Rect{});
    badStyle.u8(1), badStyle.u8(0), badStyle.u8(1), badStyle.u8(2), badStyle.u8(3);
    badStyle.u8(0);
    // The index width is two bits so that 3 can be written at all. With one bit, the shape's
    // single fill could not be exceeded.
    badStyle.ub(2, 4), badStyle.ub(0, 4);
    badStyle.ub(0, 1), badStyle.ub(0x02, 5), badStyle.ub(3, 2);
    badStyle.ub(0, 6);

    // Each text in says must occur in the message, so a case checks both the kind of damage and
    // its place. In the 2 GiB case the top length byte 0x80 gives 2147483648, which would turn
    // negative in a signed 32-bit integer.
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::string> says;
    } cases[] = {
        {"an empty file", {}, {"not a movie", "empty"}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, {"not a movie"}},
        {"a PNG picture", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13}, {"PNG picture"}},
        {"an LZMA movie", {'Z', 'W', 'S', 13, 100, 0, 0, 0, 1, 2, 3}, {"LZMA"}},
        {"a header cut short", Bytes(good.begin(), good.begin() + 6), {"truncated", "header"}},
        {"a length below the header's",
         with([](Bytes& b) { b[4] = 4, b[5] = b[6] = b[7] = 0; }),
         {"damaged", "length of 4"}},
        {"a length of 2 GiB",
         {'C', 'W', 'S', 6, 0, 0, 0, 0x80, 0x78, 0x9c},
         {"2147483648", "refused"}},
        {"damaged compressed data", compressedGarbage, {"damaged", "zlib"}},
        {"a tag longer than the file",
         longTag,
         {"DoAction (tag 12)", "runs 995 bytes past the end", "byte"}},
        {"a character defined twice", assemble(twice), {"DefineShape", "defined twice", "byte"}},
        {"a placement of nothing defined",
         assemble(undefinedPlace),
         {"PlaceObject2 (tag 26)", "character 99", "not defined", "frame 1"}},
        {"a sprite that places itself",
         assemble({tag(TagCode::DefineSprite, selfSprite)}),
         {"PlaceObject2", "sprite 1, frame 1", "sprite 1 places itself"}},
        {"a style the shape does not have",
         assemble({tag(TagCode::DefineShape, badStyle.data())}),
         {"DefineShape (tag 2)", "a style the shape does not have"}},
    };
    for (const Case& c : cases) {
        std::string why = failure(c.file);
        for (const std::string& s : c.says) {
            EXPECT_NE(why.find(s), std::string::npos) << c.what << ": " << why;
        }
    }
}

TEST(Reader, EveryTruncationOfAMovieIsRefused) {
    Bytes plain = everything(6).bytes(-1);
    Bytes packed = everything(6).bytes(9);
    for (const Bytes* file : {&plain, &packed}) {
        // The loop stops one short of the full size, because the complete file is good. It starts
        // at 0, where the file is empty and the message is "not a movie" instead of "truncated".
        for (size_t n = 0; n < file->size(); ++n) {
            std::string why = failure(Bytes(file->begin(), file->begin() + n));
            bool named = why.find("truncated") != std::string::npos ||
                         why.find("not a movie") != std::string::npos;
            // An assertion that stops the test keeps one faulty length from printing a failure for
            // thousands of others.
            ASSERT_TRUE(named) << "cut at " << n << " of " << file->size() << ": " << why;
        }
    }
}

TEST(Reader, APictureThatCannotBeShownIsLeftOutWithItsFills) {
    // A progressive JPEG: the fill that shows it draws nothing and is named.
    Bytes progressive = jpeg(8, 8);
    // Byte 3 is the second half of the frame marker. 0xC0 means baseline and 0xC2 progressive, and
    // the rest of the structure stays valid.
    progressive[3] = 0xC2;
    Bytes bits = {1, 0};
    bits.insert(bits.end(), progressive.begin(), progressive.end());
    swf::BitWriter fill;
    fill.u16(2);
    swf::writeRect(fill, swf::Rect{0, 160, 0, 160});
    // One fill of a bitmap type that refers to character 1, the picture above. The shape itself is
    // character 2.
    fill.u8(1), fill.u8(0x41), fill.u16(1);
    swf::writeMatrix(fill, swf::Matrix{});
    fill.u8(0);
    fill.ub(1, 4), fill.ub(0, 4);
    // The shape ends without a single edge, so the report about its fill comes from reading the
    // style list alone.
    fill.ub(0, 6);
    swf::ReadResult r = read(
        assemble({tag(TagCode::DefineBitsJpeg2, bits), tag(TagCode::DefineShape, fill.data())}));
    // The checks below index both entries, so the test has to stop here if there are fewer.
    ASSERT_EQ(r.skipped.size(), 2u);
    EXPECT_NE(r.skipped[0].what.find("progressive"), std::string::npos) << r.skipped[0].what;
    EXPECT_EQ(r.skipped[0].where, "character 1");
    EXPECT_NE(r.skipped[1].what.find("bitmap fill of character 1"), std::string::npos);
    EXPECT_EQ(r.skipped[1].where, "character 2");
}

}  // namespace
