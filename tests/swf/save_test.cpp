// Saving to what a path names: files, links, pipes, devices and what cannot take a movie.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "swf/movie.h"

namespace swf = tevrano::swf;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// What a name is, without following a link.
char kindOf(const fs::path& p) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) {
        return '-';
    }
    return S_ISLNK(st.st_mode)    ? 'l'
           : S_ISREG(st.st_mode)  ? 'f'
           : S_ISFIFO(st.st_mode) ? 'p'
           : S_ISCHR(st.st_mode)  ? 'c'
           : S_ISBLK(st.st_mode)  ? 'b'
           : S_ISDIR(st.st_mode)  ? 'd'
           : S_ISSOCK(st.st_mode) ? 's'
                                  : '?';
}

// A device node in the test's own folder, made like the system's (1,3 is /dev/null, 1,7
// /dev/full, block 7,0 the first loop device). Needs the right to make nodes (root).
bool makeNode(const fs::path& p, mode_t type, unsigned major, unsigned minor) {
    return ::mknod(p.c_str(), type | 0666, makedev(major, minor)) == 0;
}

class Folder {
  public:
    Folder() {
        std::string tmpl = (fs::temp_directory_path() / "tevrano-swf-save-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = tmpl;
    }
    ~Folder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    // Names in the folder (and its sub-folders), to see that no temporary file stays.
    size_t entries() const {
        size_t n = 0;
        for (auto it = fs::recursive_directory_iterator(path_); it != fs::end(it); ++it) {
            ++n;
        }
        return n;
    }

  private:
    fs::path path_;
};

swf::Movie smallMovie() {
    swf::Movie m;
    auto s = std::make_shared<swf::Shape>();
    s->setRightFill(s->addSolidFill({255, 0, 0, 255}));
    s->drawLine(200, 200);
    m.timeline().add(s);
    m.timeline().nextFrame();
    return m;
}

TEST(Movie, SaveFileReplacesTheFileOnlyWhenTheMovieIsComplete) {
    Folder dir;
    auto path = (dir.path() / "output.swf").string();
    swf::Movie good;
    good.timeline().nextFrame();
    size_t n = good.saveFile(path, 9);
    EXPECT_EQ(fs::file_size(path), n);
    swf::Movie bad;
    auto a = std::make_shared<swf::Sprite>();
    auto itself = a->timeline().add(a);
    bad.timeline().add(a);
    EXPECT_THROW(bad.saveFile(path, 9), swf::Error);
    EXPECT_EQ(fs::file_size(path), n) << "the earlier movie is kept";
    EXPECT_EQ(dir.entries(), 1u) << "no temporary file is left behind";
    EXPECT_THROW(good.saveFile((dir.path() / "missing" / "x.swf").string(), 9), swf::Error);
    itself->remove();  // never written: the sprite no longer holds itself, and is freed
}

struct Case {
    const char* name;
    // Makes what the saved path names inside the folder; returns false when the machine does
    // not allow it (device nodes without the right to make them).
    std::function<bool(const fs::path& dir)> make;
    const char* saveTo;  // relative to the folder
    // Saved: the kinds of `saveTo` and of `landsIn` afterwards, and where the bytes land
    // (empty: nowhere to read them, e.g. a device).
    char kindAfter;
    const char* landsIn;
    // Refused: a part of the message (empty when the save succeeds).
    const char* refusal;
    // Names that the save adds to the folder: only a movie made where nothing was.
    size_t made = 0;
};

const Case kCases[] = {
    {"MissingName", [](const fs::path&) { return true; }, "out.swf", 'f', "out.swf", "", 1},
    {"RegularFile",
     [](const fs::path& d) {
         writeText(d / "out.swf", "an older movie");
         return true;
     },
     "out.swf", 'f', "out.swf", ""},
    {"LinkToAFile",
     [](const fs::path& d) {
         writeText(d / "real.swf", "an older movie");
         fs::create_symlink(d / "real.swf", d / "out.swf");
         return true;
     },
     "out.swf", 'l', "real.swf", ""},
    {"RelativeLinkIntoASubFolder",
     [](const fs::path& d) {
         fs::create_directory(d / "sub");
         writeText(d / "sub" / "real.swf", "an older movie");
         fs::create_symlink("sub/real.swf", d / "out.swf");
         return true;
     },
     "out.swf", 'l', "sub/real.swf", ""},
    {"LinkToALink",
     [](const fs::path& d) {
         writeText(d / "real.swf", "an older movie");
         fs::create_symlink("real.swf", d / "middle.swf");
         fs::create_symlink("middle.swf", d / "out.swf");
         return true;
     },
     "out.swf", 'l', "real.swf", ""},
    {"DanglingLink",
     [](const fs::path& d) {
         fs::create_symlink("made.swf", d / "out.swf");
         return true;
     },
     "out.swf", 'l', "made.swf", "", 1},
    {"NullDevice", [](const fs::path& d) { return makeNode(d / "null", S_IFCHR, 1, 3); }, "null",
     'c', "", ""},
    {"LinkToANullDevice",
     [](const fs::path& d) {
         fs::create_symlink("null", d / "out.swf");
         return makeNode(d / "null", S_IFCHR, 1, 3);
     },
     "out.swf", 'l', "", ""},
    {"FullDevice", [](const fs::path& d) { return makeNode(d / "full", S_IFCHR, 1, 7); }, "full",
     'c', "", "No space left on device"},
    {"BlockDevice", [](const fs::path& d) { return makeNode(d / "disk", S_IFBLK, 7, 0); }, "disk",
     'b', "", "block device"},
    {"Folder",
     [](const fs::path& d) {
         fs::create_directory(d / "out.swf");
         return true;
     },
     "out.swf", 'd', "", "Is a directory"},
    {"Socket",
     [](const fs::path& d) {
         int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un a{};
         a.sun_family = AF_UNIX;
         std::string p = (d / "sock").string();
         std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
         bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
         ::close(s);
         return ok;
     },
     "sock", 's', "", "socket"},
    {"LinkLoop",
     [](const fs::path& d) {
         fs::create_symlink("b.swf", d / "out.swf");
         fs::create_symlink("out.swf", d / "b.swf");
         return true;
     },
     "out.swf", 'l', "", "Too many levels of symbolic links"},
    {"MissingFolder", [](const fs::path&) { return true; }, "missing/out.swf", '-', "",
     "No such file or directory"},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SaveTarget : public testing::TestWithParam<Case> {};

TEST_P(SaveTarget, LandsWhereAWriteWouldOrIsRefused) {
    const Case& c = GetParam();
    Folder dir;
    if (!c.make(dir.path())) {
        GTEST_SKIP() << "cannot make device nodes here: " << std::strerror(errno);
    }
    size_t before = dir.entries();
    fs::path target = dir.path() / c.saveTo;
    swf::Movie m = smallMovie();
    if (*c.refusal) {
        try {
            m.saveFile(target.string(), 9);
            FAIL() << "the save was not refused";
        } catch (const swf::Error& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find("cannot write " + target.string()), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.refusal), std::string::npos) << msg;
        }
    } else {
        size_t n = m.saveFile(target.string(), 9);
        EXPECT_EQ(n, m.bytes(9).size());
        if (*c.landsIn) {
            EXPECT_EQ(readAll(dir.path() / c.landsIn), m.bytes(9));
        }
    }
    EXPECT_EQ(kindOf(target), c.kindAfter) << "what the path names keeps its kind";
    EXPECT_EQ(dir.entries(), before + c.made) << "no temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(Movie, SaveTarget, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Movie, SaveStreamsIntoAPipe) {
    Folder dir;
    fs::path fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // The reader is open before the save, so opening the pipe to write does not wait; the
    // movie is smaller than the pipe's buffer, so the save ends without a reader draining it.
    int rd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rd, 0);
    swf::Movie m = smallMovie();
    size_t n = m.saveFile(fifo.string(), 9);
    Bytes got;
    uint8_t buf[4096];
    for (;;) {
        pollfd p{rd, POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 10000), 0) << "the pipe got no end";
        ssize_t k = ::read(rd, buf, sizeof buf);
        if (k <= 0) {
            break;
        }
        got.insert(got.end(), buf, buf + k);
    }
    ::close(rd);
    EXPECT_EQ(got, m.bytes(9));
    EXPECT_EQ(n, got.size());
    EXPECT_EQ(kindOf(fifo), 'p') << "the pipe stays a pipe";
    EXPECT_EQ(dir.entries(), 1u);
}

}  // namespace
