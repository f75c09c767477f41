/*
 * Turns the bytes of an SWF file into a Movie plus a list of what had to be left out.
 * readMovieFile() loads the file, readMovie() checks the first 8 bytes and inflates a compressed
 * body, and Reader then walks the tags, calling itself again for the tags inside a sprite.
 * Characters are registered as their definitions are read, so a definition must come before its
 * use. Damage ends the read with an Error that says where it lies, while content the model cannot
 * hold is skipped and listed, and later uses of it are skipped too.
 */
#include "swf/reader.h"

#include <zlib.h>

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "bit_reader.h"
#include "swf/error.h"
#include "swf/format.h"

namespace tevrano::swf {

// Searches the table from the start, which is enough for messages and lists. The result is a
// string literal, so callers may keep the pointer. A code without an entry gives "unknown", and
// describe(3) then reads "unknown (tag 3)".
const char* tagName(uint16_t code) {
    struct Entry {
        uint16_t code;
        const char* name;
    };
    static const Entry kNames[] = {
        {0, "End"},
        {1, "ShowFrame"},
        {2, "DefineShape"},
        {4, "PlaceObject"},
        {5, "RemoveObject"},
        {6, "DefineBits"},
        {7, "DefineButton"},
        {8, "JPEGTables"},
        {9, "SetBackgroundColor"},
        {10, "DefineFont"},
        {11, "DefineText"},
        {12, "DoAction"},
        {13, "DefineFontInfo"},
        {14, "DefineSound"},
        {15, "StartSound"},
        {17, "DefineButtonSound"},
        {18, "SoundStreamHead"},
        {19, "SoundStreamBlock"},
        {20, "DefineBitsLossless"},
        {21, "DefineBitsJPEG2"},
        {22, "DefineShape2"},
        {23, "DefineButtonCxform"},
        {24, "Protect"},
        {26, "PlaceObject2"},
        {28, "RemoveObject2"},
        {32, "DefineShape3"},
        {33, "DefineText2"},
        {34, "DefineButton2"},
        {35, "DefineBitsJPEG3"},
        {36, "DefineBitsLossless2"},
        {37, "DefineEditText"},
        {39, "DefineSprite"},
        {41, "ProductInfo"},
        {43, "FrameLabel"},
        {45, "SoundStreamHead2"},
        {46, "DefineMorphShape"},
        {48, "DefineFont2"},
        {56, "ExportAssets"},
        {57, "ImportAssets"},
        {58, "EnableDebugger"},
        {59, "DoInitAction"},
        {60, "DefineVideoStream"},
        {61, "VideoFrame"},
        {62, "DefineFontInfo2"},
        {63, "DebugID"},
        {64, "EnableDebugger2"},
        {65, "ScriptLimits"},
        {66, "SetTabIndex"},
        {69, "FileAttributes"},
        {70, "PlaceObject3"},
        {71, "ImportAssets2"},
        {73, "DefineFontAlignZones"},
        {74, "CSMTextSettings"},
        {75, "DefineFont3"},
        {76, "SymbolClass"},
        {77, "Metadata"},
        {78, "DefineScalingGrid"},
        {82, "DoABC"},
        {83, "DefineShape4"},
        {84, "DefineMorphShape2"},
        {86, "DefineSceneAndFrameLabelData"},
        {87, "DefineBinaryData"},
        {88, "DefineFontName"},
        {89, "StartSound2"},
        {90, "DefineBitsJPEG4"},
        {91, "DefineFont4"},
        {93, "EnableTelemetry"},
    };
    for (const Entry& e : kNames) {
        if (e.code == code) {
            return e.name;
        }
    }
    return "unknown";
}

namespace {

// A failure that already names its place in the file; it passes the outer tags unchanged.
class Located : public Error {
  public:
    using Error::Error;
};

// The shape is one the model cannot hold; the tag is left out with this reason.
class Unsupported : public Error {
  public:
    using Error::Error;
};

std::string describe(uint16_t code) {
    return std::string(tagName(code)) + " (tag " + std::to_string(code) + ")";
}

// Tags whose body starts with the id of the character they define.
bool definesCharacter(uint16_t code) {
    // Tags such as DefineFontInfo (13) also begin with an id, but it names a character that
    // another tag defines. Listed here, they would mark that character as left out.
    static const uint16_t kCodes[] = {2,  6,  7,  10, 11, 14, 20, 21, 22, 32, 33, 34, 35,
                                      36, 37, 39, 46, 48, 60, 75, 83, 84, 87, 90, 91};
    return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

// Returns at most `expected` bytes. A stream that ends properly before that gives a shorter result
// without an error here; Reader::tags() then reports the missing End tag if the tags are cut off.
std::vector<uint8_t> inflateBody(const uint8_t* data, size_t size, size_t expected) {
    std::vector<uint8_t> out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        throw Error("zlib could not start");
    }
    z.next_in = const_cast<Bytef*>(data);
    size_t inLeft = size;
    int rc = Z_OK;
    // Grows as the data comes, never beyond what the header announces: a header that lies
    // costs nothing.
    while (out.size() < expected) {
        // Grows by at least 64 KiB and otherwise doubles. With 200000 bytes expected, and each
        // step filled, the size goes 65536, 131072, then 200000, the last step being cut to what
        // is left.
        size_t grow = std::min(expected - out.size(), std::max<size_t>(out.size(), 1 << 16));
        size_t had = out.size();
        out.resize(had + grow);
        z.next_out = out.data() + had;
        z.avail_out = static_cast<uInt>(std::min<size_t>(grow, std::numeric_limits<uInt>::max()));
        size_t room = z.avail_out;
        // avail_in is a 32-bit count, so the input is handed over in pieces of at most 1 GiB.
        // next_in is set just once: inflate() moves it forward, and the next piece starts right
        // where the last one ended.
        if (z.avail_in == 0 && inLeft > 0) {
            z.avail_in = static_cast<uInt>(std::min<size_t>(inLeft, 1 << 30));
            inLeft -= z.avail_in;
        }
        rc = inflate(&z, Z_NO_FLUSH);
        // Cuts off the part inflate() did not fill, so that out.size() counts real bytes for the
        // loop test, the next write position and the messages.
        out.resize(had + (room - z.avail_out));
        if (rc == Z_STREAM_END) {
            break;
        }
        // Z_BUF_ERROR only means that no progress was possible. It is final when the input is used
        // up; otherwise the next round brings more room or more input.
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && inLeft == 0) {
            inflateEnd(&z);
            throw Error("the compressed movie is truncated: its data ends after " +
                        std::to_string(out.size()) + " of " + std::to_string(expected) + " bytes");
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            // zlib leaves msg null for some results, such as a stream that asks for a preset
            // dictionary, and then the bare number is shown.
            std::string why = z.msg ? z.msg : "error " + std::to_string(rc);
            inflateEnd(&z);
            throw Error("the compressed movie is damaged after " + std::to_string(out.size()) +
                        " bytes (zlib: " + why + ")");
        }
    }
    if (rc != Z_STREAM_END) {
        // Everything announced is there; the stream must still end (its checksum), or run on
        // beyond what the header says, which is then not part of the movie.
        uint8_t more[64];
        z.next_out = more;
        z.avail_out = sizeof more;
        if (z.avail_in == 0 && inLeft > 0) {
            z.avail_in = static_cast<uInt>(std::min<size_t>(inLeft, 1 << 30));
            inLeft -= z.avail_in;
        }
        rc = inflate(&z, Z_NO_FLUSH);
        // Z_OK with all 64 bytes still free means input was taken but neither data nor the end of
        // the stream came, as when the checksum is cut off. Z_OK with some bytes written is a
        // stream that runs on, which is accepted, and those bytes are dropped.
        if (rc == Z_BUF_ERROR || (rc == Z_OK && z.avail_out == sizeof more)) {
            inflateEnd(&z);
            throw Error("the compressed movie is truncated: its data stops before its end");
        }
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            throw Error("the compressed movie is damaged at its end (zlib: " +
                        std::string(z.msg ? z.msg : "error " + std::to_string(rc)) + ")");
        }
    }
    inflateEnd(&z);
    return out;
}

// What the first bytes of a file that is not a movie look like.
std::string notAMovie(const uint8_t* data, size_t size) {
    // The size is tested first, so memcmp() does not read past the end of a very short file.
    auto starts = [&](const char* sig, size_t n) {
        return size >= n && std::memcmp(data, sig, n) == 0;
    };
    std::string kind;
    if (starts("\x89PNG", 4)) {
        kind = " (it is a PNG picture)";
    } else if (starts("\xFF\xD8\xFF", 3)) {
        kind = " (it is a JPEG picture)";
    } else if (starts("GIF8", 4)) {
        kind = " (it is a GIF picture)";
    } else if (starts("%PDF", 4)) {
        kind = " (it is a PDF document)";
    } else if (starts("PK\x03\x04", 4)) {
        kind = " (it is a ZIP archive)";
    } else if (starts("\xD0\xCF\x11\xE0", 4)) {
        kind = " (it is an Office document)";
    }
    if (size == 0) {
        return "not a movie: the file is empty";
    }
    return "not a movie: it does not start with the signature FWS or CWS" + kind;
}

// One timeline while it is being read, the movie's own or a sprite's. Operations gather in
// `current` until a ShowFrame moves them to `frames`; Reader::finish() then hands the frames to
// the Timeline. maxDepth is the highest depth of the placements kept and decides the timeline's
// next free depth.
struct Build {
    std::string name;  // "the movie" or "sprite N"
    std::vector<Frame> frames;
    Frame current;
    uint16_t spriteId = 0;  // the sprite being read, 0 for the main timeline
    uint32_t maxDepth = 0;
};

}  // namespace

// Reads the body that follows the first 8 bytes of the file. The body is borrowed, not copied, and
// must stay alive until run() returns. A Reader is good for one run(), because the movie and the
// skipped list are moved out into the result.
class Reader {
  public:
    Reader(const uint8_t* body, size_t size, bool compressed)
        : body_(body), size_(size), compressed_(compressed) {}

    ReadResult run(int version) {
        ReadResult result;
        result.compressed = compressed_;
        BitReader head(body_, size_);
        uint16_t rate = 0;
        try {
            result.stage = head.rect();
            rate = head.u16();
            head.u16();  // frame count: the frames are counted as they are read
        } catch (const Error&) {
            throw Error("the movie is truncated: its header is incomplete");
        }
        try {
            // The constructor does the version check; its error is replaced by one that speaks of
            // the file rather than of an argument.
            movie_ = std::make_shared<Movie>(version);
        } catch (const Error&) {
            throw Error("SWF version " + std::to_string(version) +
                        " is not supported (only versions 4 to 19)");
        }
        version_ = version;
        // The rate is stored in 1/256 frames per second: 0x1800 is 6144, and 6144 / 256 is 24.
        // Writing the field directly goes round the checks of setRate(), so a file with rate 0 can
        // still be read.
        movie_->rate_ = rate / 256.0;
        auto extent = [](int32_t lo, int32_t hi) {
            // The difference of two int32_t values can need 33 bits, hence the 64-bit subtraction
            // and the clamp. As with the rate, the setter's checks do not apply, so an empty or
            // inverted stage rectangle is taken as it is.
            int64_t e = int64_t(hi) - lo;
            return static_cast<int32_t>(std::clamp<int64_t>(e, INT32_MIN, INT32_MAX));
        };
        movie_->width_ = extent(result.stage.xmin, result.stage.xmax);
        movie_->height_ = extent(result.stage.ymin, result.stage.ymax);
        movie_->left_ = result.stage.xmin;
        movie_->top_ = result.stage.ymin;

        Build main;
        main.name = "the movie";
        // Reading goes on right behind the frame count. All offsets passed to tags() count from
        // the start of body_, not of the file.
        tags(head.pos(), size_, main, true);
        finish(main, movie_->timeline());
        result.movie = std::move(movie_);
        result.skipped = std::move(skipped_);
        return result;
    }

  private:
    const uint8_t* body_;
    size_t size_;
    bool compressed_;
    int version_ = 6;
    std::shared_ptr<Movie> movie_;
    std::map<uint16_t, std::shared_ptr<Character>> characters_;
    std::map<uint16_t, std::string> leftOut_;  // character id -> why
    std::vector<Skipped> skipped_;
    // The tag being read, for the list of what was left out.
    size_t tagAt_ = 0;
    uint16_t tagCode_ = 0;

    // Where a tag lies, as a person can find it in the file.
    std::string at(size_t offset) const {
        // The 8 bytes of signature, version and length are not part of body_, so body offset 0 is
        // shown as byte 8. In a compressed movie the position exists only after inflating, which
        // the text adds.
        return "byte " + std::to_string(offset + 8) +
               (compressed_ ? " of the decompressed movie" : "");
    }

    void skip(uint16_t code, std::string what, std::string where) {
        skipped_.push_back(Skipped{code, std::move(what), std::move(where), tagAt_ + 8});
    }

    static std::string frameName(const Build& b) {
        // Counts the finished frames plus the one in progress: before the first ShowFrame this is
        // "frame 1", and in sprite 5 after two of them "sprite 5, frame 3".
        std::string f = "frame " + std::to_string(b.frames.size() + 1);
        return b.spriteId ? b.name + ", " + f : f;
    }

    // The tags from `pos` to `end` through their End tag, into `build`. `top`: definition
    // tags belong here (the movie's own list, not a sprite's).
    void tags(size_t pos, size_t end, Build& build, bool top) {
        for (;;) {
            // `pos` does not pass `end`, since each step forward is checked first. The checks
            // compare `end - pos` with the size needed rather than adding to `pos`, so a huge
            // length from the file cannot overflow them.
            if (end - pos < 2) {
                throw Error("the movie is truncated: " + build.name +
                            " ends before its End tag, at " + at(pos));
            }
            size_t start = pos;
            // A little-endian word: the upper 10 bits are the code and the lower 6 the length. The
            // bytes 43 02 make 0x0243, which is code 9 with a length of 3.
            uint16_t h = static_cast<uint16_t>(body_[pos] | (body_[pos + 1] << 8));
            pos += 2;
            uint16_t code = h >> 6;
            size_t length = h & 0x3f;
            // A short length of 63 is a marker: the real length follows as 32 bits, and may itself
            // be small.
            if (length == 0x3f) {
                if (end - pos < 4) {
                    throw Error("the movie is truncated: the header of the " + describe(code) +
                                " tag at " + at(start) + " is cut short");
                }
                length = uint32_t(body_[pos]) | (uint32_t(body_[pos + 1]) << 8) |
                         (uint32_t(body_[pos + 2]) << 16) | (uint32_t(body_[pos + 3]) << 24);
                pos += 4;
            }
            if (end - pos < length) {
                throw Error("the movie is truncated or damaged: the " + describe(code) +
                            " tag at " + at(start) + " runs " +
                            std::to_string(length - (end - pos)) + " bytes past the end of " +
                            (top ? std::string("the file") : build.name));
            }
            // The End tag finishes this list even when bytes follow it before `end`; those are not
            // looked at.
            if (code == static_cast<uint16_t>(TagCode::End)) {
                return;
            }
            tagAt_ = start;
            tagCode_ = code;
            try {
                // The tag gets a reader of its own over just its body, and bodyPos beside it
                // because a sprite has to turn its content back into offsets in body_.
                tag(code, BitReader(body_ + pos, length), pos, build, top);
            } catch (const Located&) {
                throw;
            } catch (const Error& e) {
                // Gives a plain Error its place. An error that tags() raises about a sprite's own
                // tag list, such as a missing End, is plain as well and is wrapped here by the
                // enclosing DefineSprite tag.
                throw Located("the movie is damaged: the " + describe(code) + " tag at " +
                              at(start) + " (" + frameName(build) + "): " + e.what());
            }
            // Moves by the length from the header, not by what tag() consumed, so handlers may
            // leave trailing or unknown fields unread.
            pos += length;
        }
    }

    // Works in two stages. The first switch handles the tags that act on a timeline, in the movie
    // and in sprites alike. In a sprite everything else is then skipped; for the movie the second
    // switch handles definitions and settings, and what it does not know is skipped at the end.
    void tag(uint16_t code, BitReader r, size_t bodyPos, Build& build, bool top) {
        switch (static_cast<TagCode>(code)) {
            case TagCode::ShowFrame:
                build.frames.push_back(std::move(build.current));
                // A moved-from frame may be left in any valid state, so it is cleared before the
                // next frame gathers in it.
                build.current.clear();
                return;
            case TagCode::PlaceObject2:
                place(r, build);
                return;
            case TagCode::RemoveObject2:
                build.current.push_back(FrameOp::remove(r.u16()));
                return;
            case TagCode::DoAction: {
                FrameOp op;
                op.kind = FrameOp::Kind::Action;
                op.action = actions(r.data(), r.remaining(), frameName(build));
                build.current.push_back(std::move(op));
                return;
            }
            default:
                break;
        }
        if (!top) {
            skip(code, describe(code), frameName(build));
            return;
        }
        switch (static_cast<TagCode>(code)) {
            case TagCode::SetBackgroundColor: {
                const uint8_t* c = r.bytes(3);
                movie_->setBackground(Color{c[0], c[1], c[2], 255});
                return;
            }
            case TagCode::FileAttributes:
                // The flags say what the file may do (network access, metadata); none of it
                // changes how the movie plays here.
                return;
            case TagCode::DefineShape: {
                // The id is read in a statement of its own because C++ does not fix the order in
                // which a call's arguments are evaluated, and shape() must find the reader already
                // past the id. The other definitions below do the same.
                const uint16_t id = r.u16();
                define(id, shape(r, id, 1), code);
            }
                return;
            case TagCode::DefineShape2: {
                const uint16_t id = r.u16();
                define(id, shape(r, id, 2), code);
            }
                return;
            case TagCode::DefineShape3: {
                const uint16_t id = r.u16();
                define(id, shape(r, id, 3), code);
            }
                return;
            case TagCode::DefineBitsJpeg2: {
                const uint16_t id = r.u16();
                define(id, jpeg(r, id), code);
            }
                return;
            case TagCode::DefineButton2: {
                const uint16_t id = r.u16();
                define(id, button(r, id), code);
            }
                return;
            case TagCode::DefineSprite: {
                const uint16_t id = r.u16();
                define(id, sprite(r, id, bodyPos), code);
            }
                return;
            default:
                break;
        }
        std::string where = frameName(build);
        // Remembers the id of a definition that is not read, so later uses are skipped instead of
        // failing as undefined. A DefineText with id 7 gives leftOut_[7] = "DefineText (tag 11)".
        // A body too short to hold an id is listed by its frame only.
        if (definesCharacter(code) && r.remaining() >= 2) {
            uint16_t id = r.u16();
            leftOut_[id] = describe(code);
            where = "character " + std::to_string(id);
        }
        skip(code, describe(code), where);
    }

    // Registers what a definition tag read, after its character id; a character that the
    // model cannot hold comes as nullptr and is left out by its id.
    void define(uint16_t id, std::shared_ptr<Character> c, uint16_t code) {
        // An id that was left out counts as taken too, so a second definition cannot quietly step
        // in for the first.
        if (characters_.count(id) || leftOut_.count(id)) {
            throw Error("character " + std::to_string(id) + " is defined twice");
        }
        if (c) {
            characters_[id] = std::move(c);
        } else {
            leftOut_[id] = describe(code);
        }
    }

    // The character `id`, or nullptr (the use skipped and named) when it was left out.
    std::shared_ptr<Character> lookup(uint16_t id, const std::string& user,
                                      const std::string& where) {
        if (auto it = characters_.find(id); it != characters_.end()) {
            return it->second;
        }
        // The reason is passed on to the list, for example "a placement of character 7, which was
        // left out (DefineText (tag 11))". Callers must test for nullptr and drop just the part
        // that needed the character.
        if (auto it = leftOut_.find(id); it != leftOut_.end()) {
            skip(tagCode_,
                 user + " of character " + std::to_string(id) + ", which was left out (" +
                     it->second + ")",
                 where);
            return nullptr;
        }
        throw Error(user + " of character " + std::to_string(id) + ", which is not defined");
    }

    std::shared_ptr<Action> actions(const uint8_t* data, size_t size, const std::string& where) {
        std::vector<SkippedAction> left;
        std::vector<Statement> statements = decodeActions(data, size, left);
        // What could not be decoded is listed under the action's own code, not the tag's; the
        // script is still built from the statements that were.
        for (const SkippedAction& a : left) {
            skip(a.code, "action " + a.name, where);
        }
        return std::make_shared<Action>(ActionScript(std::move(statements)));
    }

    void place(BitReader& r, Build& build) {
        // The fields follow in a fixed order and are there only when their flag is set. Each one
        // present must be read even if its value is not used, or the fields after it would be read
        // from the wrong place.
        uint8_t flags = r.u8();
        PlaceOp op;
        op.depth = r.u16();
        bool move = flags & PlaceFlag::kMove;
        bool hasCharacter = flags & PlaceFlag::kHasCharacter;
        uint16_t id = hasCharacter ? r.u16() : 0;
        if (flags & PlaceFlag::kHasMatrix) {
            op.hasMatrix = true;
            op.matrix = r.matrix();
        }
        if (flags & PlaceFlag::kHasColorTransform) {
            op.hasColorTransform = true;
            op.colorTransform = r.colorTransform(true);
        }
        if (flags & PlaceFlag::kHasRatio) {
            r.u16();  // morph and video progress: nothing the model places uses it
        }
        if (flags & PlaceFlag::kHasName) {
            op.hasName = true;
            op.name = r.str();
        }
        if (flags & PlaceFlag::kHasClipDepth) {
            op.hasClip = true;
            op.clip = r.u16();
        }
        std::string where = frameName(build);
        // Clip actions come last in the tag, so they can stay unread; the placement itself is
        // kept.
        if (flags & PlaceFlag::kHasClipActions) {
            skip(tagCode_, "the clip actions of a placement", where);
        }
        if (!move && !hasCharacter) {
            skip(tagCode_,
                 "a placement at depth " + std::to_string(op.depth) + " that names no character",
                 where);
            return;
        }
        // With neither flag set the method has already returned. A character alone is Place, a
        // character with the move flag is Replace, and the move flag alone is Modify, which
        // changes what already stands at that depth.
        op.kind = !move ? PlaceKind::Place : hasCharacter ? PlaceKind::Replace : PlaceKind::Modify;
        if (hasCharacter) {
            // define() registers a sprite only after its body has been read, so lookup() cannot
            // recognize this case; the test gives it a message of its own.
            if (build.spriteId && id == build.spriteId) {
                throw Error(build.name + " places itself");
            }
            op.character = lookup(id, "a placement", where);
            if (!op.character) {
                return;
            }
        }
        // Comes after the early returns, so placements that were dropped do not raise the next
        // free depth.
        build.maxDepth = std::max<uint32_t>(build.maxDepth, op.depth);
        FrameOp f;
        f.place = std::move(op);
        build.current.push_back(std::move(f));
    }

    // What a timeline read ends with: frames of tags after the last ShowFrame are kept as
    // a last frame.
    static void finish(Build& build, Timeline& timeline) {
        if (!build.current.empty()) {
            build.frames.push_back(std::move(build.current));
        }
        timeline.frames_ = std::move(build.frames);
        // Depths are read from 16 bits, so the result goes from 1 for a timeline without
        // placements to 65536, one past the last depth.
        timeline.nextDepth_ = std::min<uint32_t>(build.maxDepth + 1, 65536);
    }

    // Reads the nested tag list with the same tags() method, but with `top` false, so definitions
    // inside a sprite are skipped.
    std::shared_ptr<Character> sprite(BitReader& r, uint16_t id, size_t bodyPos) {
        auto s = std::make_shared<Sprite>();
        Build build;
        build.spriteId = id;
        build.name = "sprite " + std::to_string(build.spriteId);
        r.u16();  // frame count: counted as read
        // r.pos() counts from the start of the tag's body. The id and the frame count take 4
        // bytes, so with a body at offset 100 the inner tags start at 104. Inner tags overwrite
        // tagAt_ and tagCode_, so a skip() after this call would name the wrong tag.
        tags(bodyPos + r.pos(), bodyPos + r.pos() + r.remaining(), build, false);
        finish(build, s->timeline());
        return s;
    }

    std::shared_ptr<Character> jpeg(BitReader& r, uint16_t id) {
        const uint8_t* data = r.data() + r.pos();
        size_t n = r.remaining();
        // Older writers put an end-of-image and a start-of-image marker before the picture.
        if (n >= 4 && data[0] == 0xFF && data[1] == 0xD9 && data[2] == 0xFF && data[3] == 0xD8) {
            data += 4;
            n -= 4;
        }
        // The picture gets its own copy of the bytes, since the body buffer is gone once the movie
        // has been read. A picture that fails to load costs only this character: define() gets
        // nullptr and marks the id as left out.
        try {
            return Bitmap::fromJpeg(std::vector<uint8_t>(data, data + n));
        } catch (const Error& e) {
            skip(tagCode_, std::string("a picture that cannot be shown: ") + e.what(),
                 "character " + std::to_string(id));
            return nullptr;
        }
    }

    std::vector<FillStyle> fills(BitReader& r, int version, const std::string& where) {
        // `version` is that of the DefineShape tag, 1 to 3, not the movie's. From 2 on, a count of
        // 255 announces a 16-bit count; in version 1 it simply means 255 fills.
        size_t count = r.u8();
        if (count == 0xff && version >= 2) {
            count = r.u16();
        }
        std::vector<FillStyle> out;
        for (size_t i = 0; i < count; ++i) {
            FillStyle f;
            uint8_t type = r.u8();
            if (type == 0x00) {
                f.type = FillStyle::Type::Solid;
                f.color = color(r, version >= 3);
            } else if (type >= 0x40 && type <= 0x43) {
                // The type byte is cast as it stands, so the values of FillStyle::Type for bitmap
                // fills must stay equal to the bytes in the file.
                f.type = static_cast<FillStyle::Type>(type);
                uint16_t id = r.u16();
                // Read before it is known whether the picture exists, so that the next fill style
                // is read from the right place either way.
                f.matrix = r.matrix();
                auto it = characters_.find(id);
                f.bitmap = it == characters_.end() ? nullptr
                                                   : std::dynamic_pointer_cast<Bitmap>(it->second);
                if (!f.bitmap) {
                    // Nothing to fill with: the fill shows nothing, as a missing picture would.
                    skip(tagCode_,
                         "a bitmap fill of character " + std::to_string(id) +
                             ", which is not a picture that was read",
                         where);
                    // The entry becomes a transparent solid fill instead of being dropped, because
                    // shape records name fills by their position in the list.
                    f.type = FillStyle::Type::Solid;
                    f.color = Color{0, 0, 0, 0};
                    f.matrix = Matrix{};
                }
            } else if (type == 0x10 || type == 0x12 || type == 0x13) {
                // The gradient's data is not read, so nothing behind it could be found; the
                // exception gives up the whole shape, and shape() turns it into a skip.
                throw Unsupported("a gradient fill");
            } else {
                throw Error("fill style " + std::to_string(i + 1) + " has the unknown type " +
                            std::to_string(type));
            }
            out.push_back(std::move(f));
        }
        return out;
    }

    static std::vector<LineStyle> lines(BitReader& r, int version) {
        size_t count = r.u8();
        // Unlike in fills(), 255 announces a 16-bit count here whatever the tag version.
        if (count == 0xff) {
            count = r.u16();
        }
        std::vector<LineStyle> out;
        for (size_t i = 0; i < count; ++i) {
            LineStyle l;
            l.width = r.u16();
            l.color = color(r, version >= 3);
            out.push_back(l);
        }
        return out;
    }

    static Color color(BitReader& r, bool alpha) {
        Color c;
        c.r = r.u8();
        c.g = r.u8();
        c.b = r.u8();
        // Only DefineShape3 colors carry an alpha byte. Reading one for the earlier versions would
        // shift everything after it; their colors are opaque.
        c.a = alpha ? r.u8() : 255;
        return c;
    }

    std::shared_ptr<Character> shape(BitReader& r, uint16_t id, int version) {
        std::string where = "character " + std::to_string(id);
        try {
            // Only Unsupported is turned into a skip. Any other Error means damaged data and
            // passes on to tags(), which ends the read.
            return shapeBody(r, version, where);
        } catch (const Unsupported& e) {
            skip(tagCode_, std::string("a shape with ") + e.what(), where);
            return nullptr;
        }
    }

    std::shared_ptr<Character> shapeBody(BitReader& r, int version, const std::string& where) {
        auto s = std::make_shared<Shape>();
        Rect bounds = r.rect();
        s->fills_ = fills(r, version, where);
        s->lines_ = lines(r, version);
        // Indices of the current style arrays start after these: new styles in the middle
        // of a shape are appended to the shape's lists.
        size_t fillBase = 0, lineBase = 0;
        // The sizes of the arrays now in force, against which indices in the records are checked;
        // the shape's own lists may be longer.
        size_t fillCount = s->fills_.size(), lineCount = s->lines_.size();
        // The style arrays are followed by bit fields that start on a byte boundary. fb and lb are
        // the numbers of bits that each fill and line index takes in the style records below.
        r.align();
        int fb = static_cast<int>(r.ub(4)), lb = static_cast<int>(r.ub(4));
        bool edges = false;
        int32_t penX = 0, penY = 0;
        for (;;) {
            ShapeRecord rec;
            // A first bit of 0 is a style change, or the end of the shape when its five flags are
            // all 0. A first bit of 1 is an edge, and the next bit tells a line from a curve.
            if (r.ub(1) == 0) {
                uint32_t flags = r.ub(5);
                if (flags == 0) {
                    break;
                }
                rec.kind = ShapeRecord::Kind::Style;
                rec.hasMove = flags & 0x01;
                rec.hasFill0 = flags & 0x02;
                rec.hasFill1 = flags & 0x04;
                rec.hasLine = flags & 0x08;
                if (rec.hasMove) {
                    int n = static_cast<int>(r.ub(5));
                    // A move gives a position in the shape's coordinates, so the pen is set,
                    // whereas the edges below add to it.
                    rec.moveX = penX = r.sb(n);
                    rec.moveY = penY = r.sb(n);
                }
                // The indices stand before any new style arrays in the record and use the old bit
                // widths, but they are checked and shifted only after those arrays have been read,
                // so they refer to the new ones.
                uint32_t f0 = rec.hasFill0 ? r.ub(fb) : 0;
                uint32_t f1 = rec.hasFill1 ? r.ub(fb) : 0;
                uint32_t ln = rec.hasLine ? r.ub(lb) : 0;
                if (flags & 0x10) {
                    // The bases must be taken before the new styles are appended. With 2 fills so
                    // far and a new array of 3, index 1 becomes 1 + 2 = 3, the first of the new
                    // fills.
                    fillBase = s->fills_.size();
                    lineBase = s->lines_.size();
                    std::vector<FillStyle> moreFills = fills(r, version, where);
                    std::vector<LineStyle> moreLines = lines(r, version);
                    fillCount = moreFills.size();
                    lineCount = moreLines.size();
                    s->fills_.insert(s->fills_.end(), moreFills.begin(), moreFills.end());
                    s->lines_.insert(s->lines_.end(), moreLines.begin(), moreLines.end());
                    r.align();
                    fb = static_cast<int>(r.ub(4));
                    lb = static_cast<int>(r.ub(4));
                }
                // Indices count from 1, so one equal to the count is still valid, and 0 stands for
                // no style.
                if (f0 > fillCount || f1 > fillCount || ln > lineCount) {
                    throw Error("a shape record names a style the shape does not have");
                }
                // 0 must stay 0: with the base added, "no fill" would turn into the last fill of
                // the arrays before.
                rec.fill0 = f0 ? static_cast<uint32_t>(f0 + fillBase) : 0;
                rec.fill1 = f1 ? static_cast<uint32_t>(f1 + fillBase) : 0;
                rec.line = ln ? static_cast<uint32_t>(ln + lineBase) : 0;
            } else if (r.ub(1) == 1) {
                rec.kind = ShapeRecord::Kind::Line;
                // The file stores the bit width less 2, so a stored 9 means 11 bits for each
                // delta.
                int n = static_cast<int>(r.ub(4)) + 2;
                // A set bit means both deltas follow. Otherwise one more bit picks the single
                // delta stored: 1 for a vertical line, 0 for a horizontal one.
                if (r.ub(1)) {
                    rec.dx = r.sb(n);
                    rec.dy = r.sb(n);
                } else if (r.ub(1)) {
                    rec.dy = r.sb(n);
                } else {
                    rec.dx = r.sb(n);
                }
                penX += rec.dx;
                penY += rec.dy;
                edges = true;
            } else {
                rec.kind = ShapeRecord::Kind::Curve;
                int n = static_cast<int>(r.ub(4)) + 2;
                // dx and dy lead from the pen to the control point, ax and ay from there to the
                // end point, so the pen moves by their sum: a dx of 10 and an ax of 5 move it by
                // 15.
                rec.dx = r.sb(n);
                rec.dy = r.sb(n);
                rec.ax = r.sb(n);
                rec.ay = r.sb(n);
                penX += rec.dx + rec.ax;
                penY += rec.dy + rec.ay;
                edges = true;
            }
            if (rec.kind == ShapeRecord::Kind::Style) {
                // The shape remembers the styles in force after its last record. A style the
                // record does not mention keeps its earlier value, while a flagged index of 0
                // turns it off.
                if (rec.hasFill0) {
                    s->fill0_ = rec.fill0;
                }
                if (rec.hasFill1) {
                    s->fill1_ = rec.fill1;
                }
                if (rec.hasLine) {
                    s->line_ = rec.line;
                }
            }
            s->records_.push_back(rec);
        }
        // The bounds as the file gives them.
        s->hasPoints_ = edges || bounds != Rect{};
        s->minX_ = bounds.xmin;
        s->maxX_ = bounds.xmax;
        s->minY_ = bounds.ymin;
        s->maxY_ = bounds.ymax;
        s->widestLine_ = 0;
        s->penX_ = penX;
        s->penY_ = penY;
        return s;
    }

    std::shared_ptr<Character> button(BitReader& r, uint16_t id) {
        std::string where = "character " + std::to_string(id);
        auto b = std::make_shared<Button>();
        r.u8();  // menu tracking: how a press on a menu button behaves, which nothing here uses
        // The offset to the actions counts from its own field, not from the start of the tag. With
        // the field at byte 3 and an offset of 40, the actions start at byte 43; an offset of 0
        // means there are none.
        size_t offsetAt = r.pos();
        uint16_t actionOffset = r.u16();
        for (;;) {
            uint8_t flags = r.u8();
            if (flags == 0) {
                break;
            }
            // Either bit adds fields behind the record that are not read here, so the following
            // records could not be found and the whole button is left out.
            if (flags & 0x30) {
                skip(tagCode_, "a button with filters or a blend mode", where);
                return nullptr;
            }
            Button::Record rec;
            rec.states = flags & Button::kAllStates;
            uint16_t charId = r.u16();
            rec.depth = r.u16();
            rec.matrix = r.matrix();
            rec.colorTransform = r.colorTransform(true);
            rec.character = lookup(charId, "a button state", where);
            // All fields of the record have been read by now, so one with a left-out character can
            // be dropped while the others stay.
            if (rec.character) {
                b->records_.push_back(std::move(rec));
            }
        }
        if (actionOffset == 0) {
            return b;
        }
        // The actions must start no earlier than the end of the records and no later than the end
        // of the tag. This also keeps the subtraction below from going under zero.
        if (offsetAt + actionOffset < r.pos() ||
            offsetAt + actionOffset > r.pos() + r.remaining()) {
            throw Error("the button's actions lie outside its tag");
        }
        r.bytes(offsetAt + actionOffset - r.pos());
        for (;;) {
            uint16_t size = r.u16();
            uint16_t events = r.u16();
            if (size != 0 && size < 4) {
                throw Error("a button action is shorter than its own header");
            }
            // The size includes the 4 bytes of size and events, so a size of 20 leaves 16 bytes of
            // actions. The last entry has size 0 and takes the rest of the tag.
            const size_t length = size == 0 ? r.remaining() : size - 4u;
            const uint8_t* code = r.bytes(length);
            b->actions_.push_back(Button::CondAction{actions(code, length, where), events});
            if (size == 0) {
                break;
            }
        }
        return b;
    }
};

ReadResult readMovie(const uint8_t* data, size_t size) {
    // ZWS passes this test on purpose, so that it gets its own message below instead of being
    // called not a movie.
    if (size < 3 || !((data[0] == 'F' || data[0] == 'C' || data[0] == 'Z') && data[1] == 'W' &&
                      data[2] == 'S')) {
        throw Error(notAMovie(data, size));
    }
    if (data[0] == 'Z') {
        throw Error("movies compressed with LZMA (signature ZWS) are not supported");
    }
    if (size < 8) {
        throw Error("the movie is truncated: it ends inside its header");
    }
    int version = data[3];
    size_t length = uint32_t(data[4]) | (uint32_t(data[5]) << 8) | (uint32_t(data[6]) << 16) |
                    (uint32_t(data[7]) << 24);
    // A length below 8 would wrap round in the unsigned `length - 8` further down.
    if (length < 8) {
        throw Error("the movie is damaged: its header gives a length of " + std::to_string(length) +
                    " bytes");
    }
    // Checked before anything is inflated, because this length is the limit up to which
    // inflateBody() lets its output grow.
    if (length > kMaxMovieBytes) {
        throw Error("the movie says it is " + std::to_string(length) + " bytes long; movies over " +
                    std::to_string(kMaxMovieBytes >> 20) + " MiB are refused");
    }
    if (data[0] == 'C') {
        // `body` has to be a named local: the Reader keeps only a pointer into it while it runs.
        std::vector<uint8_t> body = inflateBody(data + 8, size - 8, length - 8);
        return Reader(body.data(), body.size(), true).run(version);
    }
    // Bytes beyond the announced length are ignored. A file shorter than announced is read as far
    // as it goes, and fails only if its tags are cut off.
    return Reader(data + 8, std::min(size, length) - 8, false).run(version);
}

ReadResult readMovieFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        throw Error(path + ": " + std::strerror(errno));
    }
    std::vector<uint8_t> bytes;
    // Zeroed, so that the folder test further down is simply false if fstat() fails.
    struct stat st {};
    // Refuses a large regular file before reading any of it. Pipes and devices have no useful size
    // here, so the loop below checks again as the data comes in.
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) > kMaxMovieBytes) {
        std::fclose(f);
        throw Error(path + ": the file is " + std::to_string(st.st_size >> 20) +
                    " MiB; movies over " + std::to_string(kMaxMovieBytes >> 20) +
                    " MiB are refused");
    }
    // On some systems, Linux among them, fopen() opens a folder for reading and only the first
    // read fails.
    if (S_ISDIR(st.st_mode)) {
        std::fclose(f);
        throw Error(path + ": is a folder, not a movie");
    }
    uint8_t buf[1 << 16];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, f);
        bytes.insert(bytes.end(), buf, buf + n);
        // A short read means the end of the file or an error; ferror() tells them apart after the
        // loop.
        if (n < sizeof buf) {
            break;
        }
        // Runs after each full 64 KiB block, so the buffer goes over the limit by one block at
        // most.
        if (bytes.size() > kMaxMovieBytes) {
            std::fclose(f);
            throw Error(path + ": movies over " + std::to_string(kMaxMovieBytes >> 20) +
                        " MiB are refused");
        }
    }
    // Both values are taken before fclose(), which ends the use of `f` and may change errno.
    bool failed = std::ferror(f);
    int err = errno;
    std::fclose(f);
    if (failed) {
        throw Error(path + ": " + std::strerror(err));
    }
    try {
        // The errors from here on know only the bytes, so the path is put in front of them.
        return readMovie(bytes.data(), bytes.size());
    } catch (const Error& e) {
        throw Error(path + ": " + e.what());
    }
}

}  // namespace tevrano::swf
