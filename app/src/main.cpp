// Process entry of the game host on Linux.
#include "zq/Alloc.h"

#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::printf("pallo: start-up\n");
    std::printf("pallo: engine allocation ready\n");
    std::printf("pallo: no further start-up phases yet; exiting\n");
    return 0;
}
