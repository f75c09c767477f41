// Writers of the control tags, one function a tag, each appending the whole tag (header and
// body) to `out`. Definition tags are written by their characters (Character::define).
#pragma once

#include <cstdint>
#include <vector>

#include "swf/character.h"
#include "swf/timeline.h"

namespace tevrano::swf {

void writeEnd(std::vector<uint8_t>& out);
void writeShowFrame(std::vector<uint8_t>& out);
void writeSetBackgroundColor(std::vector<uint8_t>& out, Color c);
// Flags of the file's features; 0: no network access, no metadata, ActionScript 1 or 2.
void writeFileAttributes(std::vector<uint8_t>& out, uint32_t flags);
// `actions`: records ending with the end-of-actions byte (ActionScript::compile).
void writeDoAction(std::vector<uint8_t>& out, const std::vector<uint8_t>& actions);
// `characterId` is written for a Place or a Replace.
void writePlaceObject2(std::vector<uint8_t>& out, const PlaceOp& op, uint16_t characterId);
void writeRemoveObject2(std::vector<uint8_t>& out, uint16_t depth);

}  // namespace tevrano::swf
