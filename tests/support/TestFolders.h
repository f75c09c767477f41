// Helpers of the support tests: a private folder, a small file system of our own, and
// running a check as an unprivileged user.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tevrano::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it (after
// giving back the rights that a test took away).
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "tevrano-test-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(path_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec))
                ::chmod(it->path().c_str(), 0700);
        }
        ::chmod(path_.c_str(), 0700);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    const std::string& str() const { return path_; }

  private:
    std::string path_;
};

inline void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder, sorted, hidden ones included.
inline std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A tmpfs of `size` (such as "64k") mounted at the folder `at` (made when missing), in a
// mount namespace that this test process takes for itself: the host never sees it, and it
// goes with the process at the latest. Unmounted when this object goes. `skipReason` is set
// when it cannot be done here (not root, no namespaces).
class SmallFileSystem {
  public:
    SmallFileSystem(const std::string& at, const std::string& size) : at_(at) {
        std::error_code ec;
        fs::create_directories(at, ec);
        if (::geteuid() != 0) {
            skipReason = "mounting a small file system needs root";
            return;
        }
        static bool privateNamespace = false;
        if (!privateNamespace) {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                skipReason = std::string("no private mount namespace: ") + std::strerror(errno);
                return;
            }
            privateNamespace = true;
        }
        const std::string options = "size=" + size + ",mode=0755";
        if (::mount("tevrano-test", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            skipReason = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallFileSystem() {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    std::string skipReason;

  private:
    std::string at_;
    bool mounted_ = false;
};

// Runs `check` as the unprivileged user "nobody" when the tests run as root (root passes
// every permission check), in a child process; as anyone else, directly. Returns what it
// returned.
inline std::string AsUnprivilegedUser(const std::function<std::string()>& check) {
    if (::geteuid() != 0)
        return check();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string out;
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            out = "cannot become nobody";
        else
            out = check();
        (void)!::write(pipeFds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

}  // namespace tevrano::test
