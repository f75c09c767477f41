/*
 * Feeds hand-built JPEG byte strings to the reader and checks the size it reports, where it says
 * the picture ends, and why it refuses others. One helper builds a picture whose frame type,
 * precision, size and component count can be varied, so a case can differ from a good picture in
 * one respect. The other turns a refusal into its message.
 */
#include <gtest/gtest.h>

#include <string>

#include "swf/error.h"
#include "swf/jpeg.h"

namespace swf = tevrano::swf;

namespace {

using Bytes = std::vector<uint8_t>;

// A JPEG made of markers only: the reader checks structure, not pixels.
Bytes frame(uint8_t sof, int precision, int width, int height, int components) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F'};
    // The segment length counts its own two bytes: 8 fixed bytes and 3 for each component, so
    // three components give 17. Height comes before width, both high byte first.
    b.insert(b.end(), {0xFF, sof, 0x00, static_cast<uint8_t>(8 + 3 * components),
                       static_cast<uint8_t>(precision), static_cast<uint8_t>(height >> 8),
                       static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
                       static_cast<uint8_t>(width), static_cast<uint8_t>(components)});
    for (int i = 0; i < components; ++i) {
        b.insert(b.end(), {static_cast<uint8_t>(i + 1), 0x11, 0x00});
    }
    // Scan with stuffed bytes and a restart marker in its data.
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
    // FF 00 is a data byte of FF and FF D0 a restart marker; neither ends the scan, so the reader
    // must go past both to find the end marker.
    b.insert(b.end(), {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56});
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

std::string failure(const Bytes& b) {
    try {
        swf::readJpeg(b.data(), b.size());
    } catch (const swf::Error& e) {
        return e.what();
    }
    return "";
}

TEST(Jpeg, ReadsTheSizeOfABaselinePicture) {
    Bytes b = frame(0xC0, 8, 720, 540, 3);
    swf::JpegInfo info = swf::readJpeg(b.data(), b.size());
    EXPECT_EQ(info.width, 720);
    EXPECT_EQ(info.height, 540);
    EXPECT_EQ(info.components, 3);
    EXPECT_EQ(info.length, b.size());
    // Frame type C1 with 8-bit samples is accepted too, and 65535 is the largest height that two
    // bytes hold.
    Bytes grey = frame(0xC1, 8, 1, 65535, 1);
    info = swf::readJpeg(grey.data(), grey.size());
    EXPECT_EQ(info.height, 65535);
}

TEST(Jpeg, DataAfterTheEndMarkerIsNotPartOfThePicture) {
    Bytes b = frame(0xC0, 8, 10, 20, 3);
    size_t n = b.size();
    b.insert(b.end(), {0x00, 0x11, 0x22});
    EXPECT_EQ(swf::readJpeg(b.data(), b.size()).length, n);
}

TEST(Jpeg, RefusesWhatTheMovieCannotCarry) {
    Bytes good = frame(0xC0, 8, 10, 20, 3);
    // Drops the end marker, so the scan data runs to the end of the input.
    Bytes truncated(good.begin(), good.end() - 2);
    // Stops inside the frame header: its length says 17 bytes, but only 4 of them are left.
    Bytes cut(good.begin(), good.begin() + 14);
    Bytes noScan = {0xFF, 0xD8, 0xFF, 0xD9};
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "not a JPEG"},
        {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "not a JPEG"},
        {"progressive", frame(0xC2, 8, 10, 20, 3), "progressive"},
        {"lossless", frame(0xC3, 8, 10, 20, 3), "lossless"},
        {"arithmetic", frame(0xC9, 8, 10, 20, 3), "arithmetic"},
        {"12-bit", frame(0xC1, 12, 10, 20, 3), "12-bit"},
        {"cmyk", frame(0xC0, 8, 10, 20, 4), "4 colour components"},
        {"zero width", frame(0xC0, 8, 0, 20, 3), "width of 0"},
        {"DNL height", frame(0xC0, 8, 10, 0, 3), "DNL"},
        {"no end marker", truncated, "truncated"},
        {"cut in a segment", cut, "truncated"},
        {"no picture", noScan, "no picture"},
    };
    // The empty case passes a size of 0, and data() of an empty vector may be null, so the reader
    // has to look at the size before the bytes.
    for (const Case& c : cases) {
        std::string msg = failure(c.bytes);
        EXPECT_NE(msg.find(c.message), std::string::npos) << c.name << ": " << msg;
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix.
        EXPECT_EQ(msg.rfind("JPEG: ", 0), 0u) << c.name << ": " << msg;
    }
}

}  // namespace
