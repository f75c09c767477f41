// Starts the shared office, prints its process id once it answers, and waits to be killed;
// it goes with the test that started it, should that end first.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "office/OfficePool.h"

int main() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    try {
        tevrano::office::Office& office = tevrano::office::SharedOffice();
        office.WaitUntilReady();
        std::printf("%d\n", static_cast<int>(office.Pid()));
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "office_holder: %s\n", e.what());
        return 1;
    }
    for (;;)
        ::pause();
}
