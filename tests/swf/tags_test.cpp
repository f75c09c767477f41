// The control tags, one writer a tag.
#include <gtest/gtest.h>

#include "swf/tags.h"
#include "tag_reader.h"

namespace swf = tevrano::swf;

namespace {

using namespace swftest;
using swf::PlaceFlag;
using swf::PlaceKind;

// Each case writes one tag, reads it back with tagsOf and compares the body byte by byte. The
// character id 7 is passed beside the operation, whose own character pointer stays null, and it
// must not appear in the body of a modify.
TEST(Tags, PlaceObject2WritesTheFieldsItsKindAndFlagsName) {
    swf::Matrix move = swf::Matrix::fromTransform(40, 60, 1, 1, 0);
    swf::ColorTransform tint;
    tint.multR = 128;
    tint.addA = -16;
    swf::BitWriter full;
    full.u8(PlaceFlag::kHasCharacter | PlaceFlag::kHasMatrix | PlaceFlag::kHasColorTransform |
            PlaceFlag::kHasName | PlaceFlag::kHasClipDepth);
    // Depth comes first, then the character id, both low byte first.
    full.u16(2);
    full.u16(7);
    swf::writeMatrix(full, move);
    // Add terms, multiply terms, ten bits a value: the multipliers, then the additions.
    full.ub(1, 1);
    full.ub(1, 1);
    full.ub(10, 4);
    // A multiplier of 256 means unchanged, and 128 halves red. Ten bits are needed because 256
    // takes nine and the sign one more.
    for (int v : {128, 256, 256, 256, 0, 0, 0, -16}) {
        full.sb(v, 10);
    }
    full.str("m");
    full.u16(9);
    // The operation lists its clip depth before its name, but the tag holds the name first. The
    // 16000 of the modify case is 0x3E80, hence the bytes 0x80, 0x3E.
    struct Case {
        const char* what;
        swf::PlaceOp op;
        Bytes body;
    } cases[] = {
        {"place: a character at an empty depth",
         {PlaceKind::Place, 3, nullptr, false, {}, false, {}, false, 0, false, ""},
         {PlaceFlag::kHasCharacter, 3, 0, 7, 0}},
        {"modify: the item at the depth, no character",
         {PlaceKind::Modify, 3, nullptr, false, {}, false, {}, true, 16000, false, ""},
         {PlaceFlag::kMove | PlaceFlag::kHasClipDepth, 3, 0, 0x80, 0x3E}},
        {"replace: another character at a taken depth",
         {PlaceKind::Replace, 3, nullptr, false, {}, false, {}, false, 0, false, ""},
         {PlaceFlag::kMove | PlaceFlag::kHasCharacter, 3, 0, 7, 0}},
        {"fields in the format's order: character, matrix, colour transform, name, clip depth",
         {PlaceKind::Place, 2, nullptr, true, move, true, tint, true, 9, true, "m"},
         full.data()},
    };
    for (const Case& c : cases) {
        Bytes out;
        swf::writePlaceObject2(out, c.op, 7);
        std::vector<Tag> tags = tagsOf(out, 0);
        // Exactly one tag also shows that the header's length matches the body, since a short
        // length would leave bytes to be read as another tag.
        ASSERT_EQ(tags.size(), 1u) << c.what;
        EXPECT_EQ(tags[0].code, TagCode::PlaceObject2) << c.what;
        EXPECT_EQ(tags[0].body, c.body) << c.what;
    }
}

TEST(Tags, FrameAndFileTags) {
    Bytes out;
    swf::writeFileAttributes(out, 0);
    // The colour has an alpha value, but the tag stores three bytes, so 255 must not show up in
    // the body.
    swf::writeSetBackgroundColor(out, {0x33, 0x44, 0x55, 255});
    swf::writeRemoveObject2(out, 0x1234);
    swf::writeDoAction(out, {static_cast<uint8_t>(swf::ActionCode::Stop),
                             static_cast<uint8_t>(swf::ActionCode::End)});
    swf::writeShowFrame(out);
    swf::writeEnd(out);
    // The reader stops at the End tag, so that one has to be written last for the list to hold all
    // six.
    std::vector<Tag> tags = tagsOf(out, 0);
    EXPECT_EQ(codes(tags),
              (std::vector<TagCode>{TagCode::FileAttributes, TagCode::SetBackgroundColor,
                                    TagCode::RemoveObject2, TagCode::DoAction, TagCode::ShowFrame,
                                    TagCode::End}));
    EXPECT_EQ(tags[0].body, (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(tags[1].body, (Bytes{0x33, 0x44, 0x55}));
    EXPECT_EQ(tags[2].body, (Bytes{0x34, 0x12}));
    EXPECT_EQ(tags[3].body, (Bytes{0x07, 0x00}));
    EXPECT_TRUE(tags[4].body.empty());
}

}  // namespace
