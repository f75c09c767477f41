// Timelines, definitions and the saved file, read back with a small tag reader.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "swf/movie.h"
#include "tag_reader.h"

namespace swf = tevrano::swf;

namespace {

using namespace swftest;
using swf::PlaceFlag;

// Each call builds a new Shape, so two calls give two characters in the file. Tests that need one
// definition placed several times keep the returned pointer and add that. The path starts at the
// pen's origin and ends there, because drawLineTo takes absolute positions.
std::shared_ptr<swf::Shape> square() {
    auto s = std::make_shared<swf::Shape>();
    s->setLeftFill(s->addSolidFill({255, 0, 0, 255}));
    s->drawLineTo(200, 0);
    s->drawLineTo(200, 200);
    s->drawLineTo(0, 200);
    s->drawLineTo(0, 0);
    return s;
}

TEST(Movie, HeaderFields) {
    swf::Movie m(6);
    m.setRate(31);
    m.setDimension(720 * swf::kTwipsPerPixel, 540 * swf::kTwipsPerPixel);
    m.setBackground({0x33, 0x33, 0x33, 255});
    m.timeline().nextFrame();
    m.timeline().nextFrame();
    // Level -1 asks for the uncompressed form. The fixed offsets below depend on it, since
    // everything after byte 8 is packed in a compressed file.
    Bytes b = m.bytes(-1);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "FWS");
    EXPECT_EQ(b[3], 6);
    // The length is stored low byte first and counts the whole file, including the eight bytes
    // that hold the signature, version and length.
    EXPECT_EQ(b[4] | (b[5] << 8) | (b[6] << 16) | (b[7] << 24), int(b.size()));
    // bodyStart gives the offset of the first tag. The rate and the frame count are the last two
    // 16-bit fields before it, hence p - 4 and p - 2.
    size_t p = bodyStart(b);
    EXPECT_EQ(u16(b, p - 4), 0x1F00);  // 31 frames per second, 8.8 fixed point
    EXPECT_EQ(u16(b, p - 2), 2);       // frames
    auto tags = tagsOf(b, p);
    EXPECT_EQ(codes(tags), (std::vector<TagCode>{TagCode::SetBackgroundColor, TagCode::ShowFrame,
                                                 TagCode::ShowFrame, TagCode::End}));
    // The background was set with an alpha of 255, but the tag holds three bytes: the alpha is not
    // written.
    EXPECT_EQ(tags[0].body, (Bytes{0x33, 0x33, 0x33}));
}

TEST(Movie, CompressionKeepsTheBytesAndHonoursTheLevel) {
    swf::Movie m(6);
    auto item = m.timeline().add(square());
    item->moveTo(100, 100);
    m.timeline().nextFrame();
    Bytes plain = m.bytes(-1);
    // Level 0 still produces a zlib stream under the CWS signature, with nothing squeezed. Only
    // the bytes are stored differently, so it belongs with 1 and 9 and not with -1.
    for (int level : {0, 1, 9}) {
        Bytes z = m.bytes(level);
        EXPECT_EQ(std::string(z.begin(), z.begin() + 3), "CWS") << level;
        // Bytes 3 to 7 are the version and the length. They match the plain file, so a compressed
        // movie states its uncompressed size and not its size on disk.
        EXPECT_EQ(Bytes(z.begin() + 3, z.begin() + 8), Bytes(plain.begin() + 3, plain.begin() + 8));
        Bytes out(plain.size() - 8);
        // uncompress takes the buffer's capacity in n and returns the count it wrote there. A
        // longer stream than expected fails with an error, and a shorter one is cut by the resize
        // and then differs from the plain body.
        uLongf n = out.size();
        ASSERT_EQ(uncompress(out.data(), &n, z.data() + 8, z.size() - 8), Z_OK);
        out.resize(n);
        EXPECT_EQ(out, Bytes(plain.begin() + 8, plain.end())) << level;
    }
    // Before version 6 the format has no compression: the movie stays readable.
    swf::Movie old(5);
    old.timeline().nextFrame();
    EXPECT_EQ(old.bytes(9)[0], 'F');
    // Level 9 is the highest accepted. This uses the version 6 movie, where the level matters.
    EXPECT_THROW(m.bytes(10), swf::Error);
}

TEST(Movie, ChangesWithinAFrameAreWrittenOnceWhenItEnds) {
    swf::Movie m;
    auto s = square();
    auto a = m.timeline().add(s);
    a->moveTo(20, 20);
    a->moveTo(40, 60);
    // Scaling to 2 and back to 1 within the frame leaves no trace: the expected matrix below has a
    // scale of 1.
    a->scaleTo(2, 2);
    a->scaleTo(1, 1);
    m.timeline().nextFrame();
    // An unchanged frame gives a bare ShowFrame, which is why two of them stand side by side in
    // the expected codes.
    m.timeline().nextFrame();  // nothing changed
    a->moveTo(80, 0);
    a->rotate(90);
    m.timeline().nextFrame();
    auto tags = movieTags(m);
    EXPECT_EQ(codes(tags),
              (std::vector<TagCode>{TagCode::DefineShape, TagCode::PlaceObject2, TagCode::ShowFrame,
                                    TagCode::ShowFrame, TagCode::PlaceObject2, TagCode::ShowFrame,
                                    TagCode::End}));
    // First placement: character and matrix at depth 1; the last position only.
    swf::BitWriter mx;
    swf::writeMatrix(mx, swf::Matrix::fromTransform(40, 60, 1, 1, 0));
    // The body is one byte of flags, then depth 1 and character 1 as 16-bit values with the low
    // byte first. The matrix follows directly after.
    Bytes expect = {PlaceFlag::kHasCharacter | PlaceFlag::kHasMatrix, 0x01, 0x00, 0x01, 0x00};
    expect.insert(expect.end(), mx.data().begin(), mx.data().end());
    EXPECT_EQ(tags[1].body, expect);
    // The change: move flag, matrix, no character.
    swf::BitWriter mx2;
    swf::writeMatrix(mx2, swf::Matrix::fromTransform(80, 0, 1, 1, 90));
    // The item keeps its character from the first placement, so the matrix starts right after the
    // depth, two bytes earlier than above.
    Bytes change = {PlaceFlag::kMove | PlaceFlag::kHasMatrix, 0x01, 0x00};
    change.insert(change.end(), mx2.data().begin(), mx2.data().end());
    EXPECT_EQ(tags[4].body, change);
}

TEST(Movie, ATransformPastTheFormatIsRefusedWhereItIsMade) {
    swf::Movie m;
    auto a = m.timeline().add(square());
    a->scaleTo(2, 3);
    // Matrix fields are at most 31 signed bits wide. In 16.16 fixed point 20000 becomes
    // 1310720000, which is more than the largest value, 1073741823.
    EXPECT_THROW(a->scaleTo(20000, 1), swf::Error);
    // A position of 2e9 would fit a 32-bit integer but is also more than 1073741823, the limit of
    // a 31-bit signed field.
    EXPECT_THROW(a->moveTo(2e9, 0), swf::Error);
    EXPECT_EQ(a->xScale(), 2) << "a refused change leaves the item as it was";
    EXPECT_EQ(a->x(), 0);
    m.timeline().nextFrame();
    auto tags = movieTags(m);
    swf::BitWriter mx;
    // The saved matrix has the scale from before the refused calls, so neither of them left half a
    // change waiting for the end of the frame.
    swf::writeMatrix(mx, swf::Matrix::fromTransform(0, 0, 2, 3, 0));
    Bytes expect = {PlaceFlag::kHasCharacter | PlaceFlag::kHasMatrix, 0x01, 0x00, 0x01, 0x00};
    expect.insert(expect.end(), mx.data().begin(), mx.data().end());
    EXPECT_EQ(tags[1].body, expect);
}

TEST(Movie, DepthsRemovalAndMaskLevels) {
    swf::Movie m;
    auto s = square();
    auto ph = m.timeline().add(std::make_shared<swf::Shape>());
    // The item has not been written yet, so it simply gets the new depth. The first frame has no
    // removal for its old depth 1.
    ph->setDepth(16000);
    auto mask = m.timeline().add(s);
    mask->setMaskLevel(16000);
    auto gone = m.timeline().add(s);
    // The item had taken depth 3. That number appears in no tag, yet it stays used, which is why
    // the next item gets 4.
    gone->remove();  // added and removed in the same frame: never written
    m.timeline().nextFrame();
    EXPECT_EQ(mask->depth(), 2);
    auto next = m.timeline().add(s);
    EXPECT_EQ(next->depth(), 4) << "the counter never goes back";
    // Here the timeline removes the item, where the line for gone used the item's own method. This
    // item has been written, so a RemoveObject2 is due.
    m.timeline().remove(*mask);
    ph->setDepth(100);  // already placed: taken off its old depth, placed at the new one
    m.timeline().nextFrame();
    auto tags = movieTags(m);
    // The depth sits at a different offset in each tag: after the flag byte in PlaceObject2, at
    // the very start in RemoveObject2.
    std::vector<std::pair<TagCode, uint16_t>> ops;  // (code, depth)
    for (const Tag& t : tags) {
        if (t.code == TagCode::PlaceObject2) {
            ops.push_back({TagCode::PlaceObject2, u16(t.body, 1)});
        } else if (t.code == TagCode::RemoveObject2) {
            ops.push_back({TagCode::RemoveObject2, u16(t.body, 0)});
        }
    }
    // The first frame keeps the order of adding, 16000 before 2, and does not sort by depth. In
    // the second frame the removals come first, although the item at depth 4 was added before
    // either removal was asked for.
    EXPECT_EQ(ops, (std::vector<std::pair<TagCode, uint16_t>>{{TagCode::PlaceObject2, 16000},
                                                              {TagCode::PlaceObject2, 2},
                                                              {TagCode::RemoveObject2, 2},
                                                              {TagCode::RemoveObject2, 16000},
                                                              {TagCode::PlaceObject2, 4},
                                                              {TagCode::PlaceObject2, 100}}));
    // The mask's placement carries its clip depth as the last field.
    for (const Tag& t : tags) {
        if (t.code == TagCode::PlaceObject2 && u16(t.body, 1) == 2) {
            EXPECT_EQ(t.body[0] & PlaceFlag::kHasClipDepth, PlaceFlag::kHasClipDepth);
            EXPECT_EQ(u16(t.body, t.body.size() - 2), 16000);
        }
    }
    // An item can be removed only through the timeline that it was added to, even when the other
    // timeline shows the same shape.
    swf::Movie other;
    auto foreign = other.timeline().add(s);
    EXPECT_THROW(m.timeline().remove(*foreign), swf::Error);
    // Depths run from 1 to 65535, the nonzero values of the 16-bit field. The mask level has the
    // same upper limit.
    EXPECT_THROW(foreign->setDepth(0), swf::Error);
    EXPECT_THROW(foreign->setDepth(65536), swf::Error);
    EXPECT_THROW(foreign->setMaskLevel(70000), swf::Error);
}

TEST(Movie, CharactersAreDefinedOnceAfterWhatTheyUse) {
    swf::Movie m;
    auto s = square();
    auto inner = std::make_shared<swf::Sprite>();
    inner->timeline().add(s);
    inner->timeline().nextFrame();
    auto outer = std::make_shared<swf::Sprite>();
    outer->timeline().add(inner);
    outer->timeline().add(inner);
    outer->timeline().addAction(std::make_shared<swf::Action>("stop();"));
    outer->timeline().nextFrame();
    // The first frame is empty and comes out before any definition: characters are written in the
    // frame that first needs them, not at the top of the file.
    m.timeline().nextFrame();
    m.timeline().add(outer)->setMaskLevel(100);
    m.timeline().add(outer);
    // The shape is already defined because the inner sprite uses it. Placing it directly on the
    // main timeline reuses id 1 and adds no second DefineShape.
    m.timeline().add(s);
    m.timeline().nextFrame();
    auto tags = movieTags(m);
    EXPECT_EQ(codes(tags), (std::vector<TagCode>{
                               TagCode::ShowFrame, TagCode::DefineShape, TagCode::DefineSprite,
                               TagCode::DefineSprite, TagCode::PlaceObject2, TagCode::PlaceObject2,
                               TagCode::PlaceObject2, TagCode::ShowFrame, TagCode::End}));
    EXPECT_EQ(u16(tags[1].body, 0), 1);  // the shape first
    EXPECT_EQ(u16(tags[2].body, 0), 2);  // then the inner sprite
    EXPECT_EQ(u16(tags[3].body, 0), 3);  // then the outer one
    // The inner sprite: one frame placing the shape.
    auto innerTags = tagsOf(tags[2].body, 4);
    // A sprite's body is its id, its frame count and then its own tags, so those start at offset
    // 4. In each placement checked below, offset 3 is the character id, after one flag byte and
    // two of depth.
    EXPECT_EQ(u16(tags[2].body, 2), 1);
    EXPECT_EQ(codes(innerTags),
              (std::vector<TagCode>{TagCode::PlaceObject2, TagCode::ShowFrame, TagCode::End}));
    EXPECT_EQ(u16(innerTags[0].body, 3), 1);
    auto outerTags = tagsOf(tags[3].body, 4);
    // Two placements of the inner sprite share one definition. The action is written after the
    // placements and before the ShowFrame of its frame.
    EXPECT_EQ(codes(outerTags),
              (std::vector<TagCode>{TagCode::PlaceObject2, TagCode::PlaceObject2, TagCode::DoAction,
                                    TagCode::ShowFrame, TagCode::End}));
    EXPECT_EQ(u16(outerTags[0].body, 3), 2);
    EXPECT_EQ(u16(outerTags[1].body, 3), 2);
    EXPECT_EQ(u16(tags[4].body, 3), 3);
    EXPECT_EQ(u16(tags[5].body, 3), 3);
    EXPECT_EQ(u16(tags[6].body, 3), 1);
}

TEST(Movie, ASpriteThatContainsItselfIsRefused) {
    auto a = std::make_shared<swf::Sprite>();
    auto b = std::make_shared<swf::Sprite>();
    a->timeline().add(b);
    auto back = b->timeline().add(a);
    swf::Movie m;
    m.timeline().add(a);
    // Adding accepts the cycle, and saving finds it. No nextFrame was called on any of the
    // timelines, so items of a frame still in progress are searched as well.
    EXPECT_THROW(m.bytes(), swf::Error);
    back->remove();  // never written: b lets go of a, and the two no longer own each other
    // The refused save left the movie usable: once the cycle is cut, the same object saves.
    EXPECT_NO_THROW(m.bytes());
}

TEST(Movie, AnItemRemovedBeforeItIsWrittenLetsGoOfWhatItShows) {
    auto a = std::make_shared<swf::Sprite>();
    auto b = std::make_shared<swf::Sprite>();
    std::weak_ptr<swf::Sprite> watch = b;
    // Moving the pointer in leaves the timeline side as the only owner, and the returned item dies
    // with the statement. The weak pointer can then show whether anything still holds the sprite.
    a->timeline().add(std::move(b))->remove();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(a->timeline().frameCount(), 0u);
    // Once written, the frame keeps the character.
    auto c = std::make_shared<swf::Sprite>();
    // The weak pointer must be taken before c is moved away, since c is empty afterwards.
    watch = c;
    auto placed = a->timeline().add(std::move(c));
    a->timeline().nextFrame();
    placed->remove();
    // Dropping the item handle rules it out as the owner, so what keeps the sprite alive is the
    // written frame.
    placed.reset();
    EXPECT_FALSE(watch.expired());
    // One frame was ended, and the removal that followed it counts as the start of a second. The
    // add and remove above cancelled out and started none.
    EXPECT_EQ(a->timeline().frameCount(), 2u);
}

TEST(Movie, DeeplyNestedSpritesAreSavedAndFreedWithoutDeepRecursion) {
    // Each sprite holds the one before: deeper than the call stack would allow one call per
    // level, both to save and to free.
    auto chain = [](int levels) {
        auto s = std::make_shared<swf::Sprite>();
        s->timeline().add(std::make_shared<swf::Shape>());
        s->timeline().nextFrame();
        for (int i = 0; i < levels; ++i) {
            auto t = std::make_shared<swf::Sprite>();
            t->timeline().add(s);
            t->timeline().nextFrame();
            // After this the previous sprite is owned only by its parent, so letting go of the
            // outermost one frees the whole chain. The result has levels + 1 sprites around a
            // single shape.
            s = t;
        }
        return s;
    };
    {
        swf::Movie m;
        m.timeline().add(chain(60000));
        m.timeline().nextFrame();
        auto tags = movieTags(m);
        // The shape, 60001 sprites, then the placement, the frame's end and the movie's.
        ASSERT_EQ(tags.size(), 60002u + 3);
        EXPECT_EQ(tags[0].code, TagCode::DefineShape);
        EXPECT_EQ(tags[60001].code, TagCode::DefineSprite);
        // The shape is id 1 and the sprites take 2 to 60002 from the inside out, so the tag at
        // index 60001 has id 60002.
        EXPECT_EQ(u16(tags[60001].body, 0), 60002) << "the outermost sprite last";
    }
    {
        swf::Movie m;
        // This chain needs 400002 ids, so saving must refuse it. Leaving the block then frees all
        // the levels.
        m.timeline().add(chain(400000));
        m.timeline().nextFrame();
        try {
            m.bytes();
            FAIL() << "more than 65535 characters were accepted";
        } catch (const swf::Error& e) {
            EXPECT_NE(std::string(e.what()).find("65535 characters"), std::string::npos)
                << e.what();
        }
    }
    // A sprite still used elsewhere survives the freeing of its parent.
    auto inner = chain(3);
    {
        auto outer = std::make_shared<swf::Sprite>();
        outer->timeline().add(inner);
        outer->timeline().nextFrame();
    }
    swf::Movie m;
    m.timeline().add(inner);
    // No nextFrame was called on this movie, yet a ShowFrame is expected: saving closes a frame
    // that has been started. The four DefineSprite tags are the innermost sprite and three levels
    // around it.
    EXPECT_EQ(
        codes(movieTags(m)),
        (std::vector<TagCode>{TagCode::DefineShape, TagCode::DefineSprite, TagCode::DefineSprite,
                              TagCode::DefineSprite, TagCode::DefineSprite, TagCode::PlaceObject2,
                              TagCode::ShowFrame, TagCode::End}));
}

TEST(Movie, LimitsOfTheFormatGiveClearErrors) {
    swf::Movie frames;
    // The header's frame count has 16 bits, so 65536 is the first number that does not fit. It is
    // refused on saving, not by nextFrame.
    for (int i = 0; i < 65536; ++i) {
        frames.timeline().nextFrame();
    }
    try {
        frames.bytes();
        FAIL() << "65536 frames were accepted";
    } catch (const swf::Error& e) {
        EXPECT_NE(std::string(e.what()).find("65536 frames"), std::string::npos) << e.what();
    }

    swf::Timeline& tl = frames.timeline();
    auto s = std::make_shared<swf::Shape>();
    swf::Movie depths;
    // These adds use up every depth from 1 to 65535, so the next one fails at once, before any
    // saving. Sharing one shape keeps the ids out of it.
    for (int i = 0; i < 65535; ++i) {
        depths.timeline().add(s);
    }
    EXPECT_THROW(depths.timeline().add(s), swf::Error);
    (void)tl;

    // More characters than ids: two sprites of 40000 different shapes each.
    swf::Movie ids;
    // Two sprites are needed because one timeline has only 65535 depths. Together they ask for
    // 80000 shape ids while each stays within its own depths.
    for (int k = 0; k < 2; ++k) {
        auto sp = std::make_shared<swf::Sprite>();
        for (int i = 0; i < 40000; ++i) {
            sp->timeline().add(std::make_shared<swf::Shape>());
        }
        ids.timeline().add(sp);
    }
    try {
        ids.bytes();
        FAIL() << "more than 65535 characters were accepted";
    } catch (const swf::Error& e) {
        EXPECT_NE(std::string(e.what()).find("65535 characters"), std::string::npos) << e.what();
    }
}

TEST(Movie, TwoThousandSlidesFitTheCharacterIds) {
    // Picture sprite, bitmap shape, mask shape, inner and outer sprite, two buttons with their
    // triangles per slide: ten characters each.
    swf::Movie m;
    for (int i = 0; i < 2000; ++i) {
        auto pic = std::make_shared<swf::Sprite>();
        pic->timeline().add(square());
        pic->timeline().add(square());
        auto inner = std::make_shared<swf::Sprite>();
        inner->timeline().add(square());
        auto mask = std::make_shared<swf::Sprite>();
        mask->timeline().add(inner);
        // Each slide puts four items on the main timeline, so 2000 slides reach depth 8000 and
        // stay below the mask level of 16000.
        m.timeline().add(mask)->setMaskLevel(16000);
        m.timeline().add(pic);
        for (int b = 0; b < 2; ++b) {
            auto button = std::make_shared<swf::Button>();
            button->addCharacter(square(), swf::Button::kHit | swf::Button::kUp);
            m.timeline().add(button);
        }
        m.timeline().nextFrame();
    }
    auto tags = movieTags(m);
    int defs = 0;
    for (const Tag& t : tags) {
        // The whole chain of comparisons is one bool, so each definition adds 1. The total is 2000
        // slides with ten definitions each.
        defs += t.code == TagCode::DefineShape || t.code == TagCode::DefineSprite ||
                t.code == TagCode::DefineButton2;
    }
    EXPECT_EQ(defs, 20000);
}

TEST(Movie, VersionEightAndLaterStartWithFileAttributes) {
    swf::Movie m(8);
    m.timeline().nextFrame();
    auto tags = movieTags(m);
    EXPECT_EQ(tags[0].code, TagCode::FileAttributes);
    EXPECT_EQ(tags[0].body, (Bytes{0, 0, 0, 0}));
    // Version 3 is refused when the movie is constructed, before there is anything to save.
    EXPECT_THROW(swf::Movie(3), swf::Error);
}

TEST(Movie, ButtonRecordsAndConditionActions) {
    auto b = std::make_shared<swf::Button>();
    auto s = square();
    b->addCharacter(s,
                    swf::Button::kHit | swf::Button::kUp | swf::Button::kDown | swf::Button::kOver);
    b->addAction(std::make_shared<swf::Action>("play();"),
                 swf::Button::kMouseUp | swf::Button::kMouseUpOutside);
    b->addAction(std::make_shared<swf::Action>("stop();"), swf::Button::kMouseOver);
    // A character shown in no state and an action with no condition are both refused when added.
    // They leave nothing behind: the bytes below have one record and two actions.
    EXPECT_THROW(b->addCharacter(s, 0), swf::Error);
    EXPECT_THROW(b->addAction(std::make_shared<swf::Action>("stop();"), 0), swf::Error);
    swf::Movie m;
    m.timeline().add(b);
    auto tags = movieTags(m);
    // The shape is defined first and takes id 1, so the button is the second tag. The first action
    // record starts with its size, 6: two bytes for the size, two for the conditions and two for
    // the code. The last record has size 0 instead.
    ASSERT_EQ(tags[1].code, TagCode::DefineButton2);
    // id 2; not a menu; actions 2 + 7 + 1 bytes on; record: states 0F, shape 1, depth 1,
    // identity matrix, empty colour transform; end; then two condition actions.
    EXPECT_EQ(tags[1].body,
              (Bytes{0x02, 0x00, 0x00, 0x0A, 0x00, 0x0F, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                     0x06, 0x00, 0x48, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x07, 0x00}));
}

}  // namespace
