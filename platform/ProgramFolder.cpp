#include "platform/ProgramFolder.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tevrano::platform {

std::string ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        throw std::runtime_error("The program folder cannot be determined: " +
                                 (ec ? ec.message() : std::string("no executable path")));
    }
    std::string folder = exe.parent_path().string();
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder == "/" ? std::string() : folder;
}

}  // namespace tevrano::platform
