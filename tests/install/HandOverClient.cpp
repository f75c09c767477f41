// A second copy's side of the hand-over, for the tests that run it as another user:
//   handover_client checked SOCKET FILE   HandOverToRunningCopy; 0 when it was handed over,
//                                         else the reason on standard error
//   handover_client raw SOCKET FILE       the request sent without looking at the listener
// Exit status 3 when the file was not handed over, 2 for a wrong command line.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/SingleCopyLock.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "checked") {
        QString why;
        if (tevrano::platform::HandOverToRunningCopy(QString::fromLocal8Bit(argv[2]),
                                                     QString::fromLocal8Bit(argv[3]), 2000, &why)) {
            return 0;
        }
        std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
        return 3;
    }
    if (mode != "raw") {
        return 2;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[2], sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        return 3;
    }
    const std::string request = std::string("tevrano-open 1\n") + argv[3];
    const bool sent = ::write(fd, request.data(), request.size()) == ssize_t(request.size());
    ::close(fd);
    return sent ? 0 : 3;
}
