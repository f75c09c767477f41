/*
 * Encodes the control tags of a movie and appends them to a caller's buffer. Tags with a body
 * build it completely first, since its length goes into the header; End and ShowFrame are bare
 * headers. Callers supply character ids already resolved.
 */
#include "swf/tags.h"

#include "swf/bits.h"

namespace tevrano::swf {

void writeEnd(std::vector<uint8_t>& out) {
    writeTagHeader(out, TagCode::End, 0);
}

void writeShowFrame(std::vector<uint8_t>& out) {
    writeTagHeader(out, TagCode::ShowFrame, 0);
}

void writeSetBackgroundColor(std::vector<uint8_t>& out, Color c) {
    writeTag(out, TagCode::SetBackgroundColor, {c.r, c.g, c.b});
}

void writeFileAttributes(std::vector<uint8_t>& out, uint32_t flags) {
    BitWriter w;
    w.u32(flags);
    writeTag(out, TagCode::FileAttributes, w.data());
}

void writeDoAction(std::vector<uint8_t>& out, const std::vector<uint8_t>& actions) {
    writeTag(out, TagCode::DoAction, actions);
}

// Place sets the character flag alone, Modify the move flag alone, and any other kind sets both,
// which replaces the character at that depth. For Modify, characterId is ignored.
void writePlaceObject2(std::vector<uint8_t>& out, const PlaceOp& op, uint16_t characterId) {
    bool hasCharacter = op.kind != PlaceKind::Modify;
    uint8_t flags = 0;
    if (op.kind != PlaceKind::Place) {
        flags |= PlaceFlag::kMove;
    }
    if (hasCharacter) {
        flags |= PlaceFlag::kHasCharacter;
    }
    if (op.hasMatrix) {
        flags |= PlaceFlag::kHasMatrix;
    }
    if (op.hasColorTransform) {
        flags |= PlaceFlag::kHasColorTransform;
    }
    if (op.hasName) {
        flags |= PlaceFlag::kHasName;
    }
    if (op.hasClip) {
        flags |= PlaceFlag::kHasClipDepth;
    }
    // The flags tell a reader which fields exist, so each test below must match its flag above and
    // the field order is fixed.
    BitWriter w;
    w.u8(flags);
    w.u16(op.depth);
    if (hasCharacter) {
        w.u16(characterId);
    }
    if (op.hasMatrix) {
        writeMatrix(w, op.matrix);
    }
    if (op.hasColorTransform) {
        writeColorTransform(w, op.colorTransform);
    }
    if (op.hasName) {
        w.str(op.name);
    }
    if (op.hasClip) {
        w.u16(op.clip);
    }
    writeTag(out, TagCode::PlaceObject2, w.data());
}

void writeRemoveObject2(std::vector<uint8_t>& out, uint16_t depth) {
    BitWriter w;
    w.u16(depth);
    writeTag(out, TagCode::RemoveObject2, w.data());
}

}  // namespace tevrano::swf
