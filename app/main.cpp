// The Tevrano wizard.
#include "app/Startup.h"

int main(int argc, char** argv) {
    return tevrano::app::subMain(argc, argv);
}
