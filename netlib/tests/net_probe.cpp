// A second client process for the tests: opens the device, attaches any socket, makes one
// send-and-receive and prints "<socket> <status> <reply length>".
#include <cstdio>
#include <cstring>

#include "netlib/wnodrix2.h"

int main(int argc, char** argv) {
  char name[] = "FRRLK01";
  NET_CTL_BLOCK ctl{};
  if (net_open(name, &ctl) == -1) {
    std::printf("open %d\n", ctl.error);
    return 1;
  }
  int16_t socket = net_attach(-1, 0, &ctl);
  uint8_t req[] = {0x00, 0x00, 0x00, 0x05, 0x00, uint8_t(argc > 1 ? argv[1][0] : 'p')};
  uint8_t reply[256];
  int16_t n = net_sendrcv(socket, req, sizeof req, reply, sizeof reply, 5000, &ctl);
  int status = ctl.status;
  std::printf("%d %d %d %d\n", socket, status, n, ctl.error);
  net_detach(socket, &ctl);
  net_close(ctl.handle, &ctl);
  return status == 0 && n > 0 ? 0 : 2;
}
