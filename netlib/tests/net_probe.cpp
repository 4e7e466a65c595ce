// A second client process for the tests: opens the device, attaches any socket and prints
// "attached <socket>", waits until the barrier file exists (so that several probes hold their
// sockets at once), then makes one send-and-receive and prints "<status> <length> <error>".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "netlib/wnodrix2.h"

int main(int argc, char** argv)
{
    if (argc < 3) return 3;
    char name[] = "FRRLK01";
    NET_CTL_BLOCK ctl{};
    if (net_open(name, &ctl) == -1) {
        std::printf("open %d\n", ctl.error);
        return 1;
    }
    int16_t socket = net_attach(-1, 0, &ctl);
    std::printf("attached %d\n", socket);
    std::fflush(stdout);
    struct stat st;
    for (int i = 0; i < 500 && stat(argv[1], &st) != 0; ++i) usleep(10000);
    uint8_t req[] = {0x00, 0x00, 0x00, 0x05, 0x00, uint8_t(argv[2][0])};
    uint8_t reply[256];
    int16_t n = net_sendrcv(socket, req, sizeof req, reply, sizeof reply, 5000, &ctl);
    int status = ctl.status;
    std::printf("%d %d %d\n", status, n, ctl.error);
    net_detach(socket, &ctl);
    net_close(ctl.handle, &ctl);
    return status == 0 && n > 0 ? 0 : 2;
}
