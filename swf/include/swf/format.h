// The movie format's own vocabulary: the codes and flags that the writer puts into a file,
// named once here so that the encoders and the tests read as the format does.
#pragma once

#include <cstdint>

namespace tevrano::swf {

// Lengths are stored in twips: 20 to a pixel.
inline constexpr int kTwipsPerPixel = 20;

// Codes of the tags this library writes.
enum class TagCode : uint16_t {
    End = 0,
    ShowFrame = 1,
    DefineShape = 2,
    SetBackgroundColor = 9,
    DoAction = 12,
    DefineBitsJpeg2 = 21,
    DefineShape2 = 22,
    PlaceObject2 = 26,
    RemoveObject2 = 28,
    DefineShape3 = 32,
    DefineButton2 = 34,
    DefineSprite = 39,
    FileAttributes = 69,
};

// What a PlaceObject2 tag does at its depth.
enum class PlaceKind : uint8_t {
    Place,    // puts a character at an empty depth
    Modify,   // changes the item already at the depth
    Replace,  // puts another character in place of the one at the depth, keeping its state
};

// The flag byte of a PlaceObject2 tag: which fields follow.
struct PlaceFlag {
    static constexpr uint8_t kMove = 0x01;  // the depth is already taken: modify or replace
    static constexpr uint8_t kHasCharacter = 0x02;
    static constexpr uint8_t kHasMatrix = 0x04;
    static constexpr uint8_t kHasColorTransform = 0x08;
    static constexpr uint8_t kHasRatio = 0x10;
    static constexpr uint8_t kHasName = 0x20;
    static constexpr uint8_t kHasClipDepth = 0x40;
    static constexpr uint8_t kHasClipActions = 0x80;
};

// Codes of the actions this library writes. Codes from 0x80 on carry a length and a payload.
enum class ActionCode : uint8_t {
    End = 0x00,
    NextFrame = 0x04,
    PreviousFrame = 0x05,
    Play = 0x06,
    Stop = 0x07,
    SetVariable = 0x1D,
    Trace = 0x26,
    GotoFrame = 0x81,
    Push = 0x96,
};

// The type byte before each value of a Push action.
enum class PushType : uint8_t {
    String = 0,
    Float = 1,
    Null = 2,
    Undefined = 3,
    Boolean = 5,
    Double = 6,
    Integer = 7,
};

}  // namespace tevrano::swf
