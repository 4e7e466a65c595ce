// Times one 121-byte send-and-receive and its 121-byte reply on the master link: client
// socket -> dfrrlkd -> pty -> simulated controller and back. A pty moves bytes at once, so
// the time measured is the stack's own; it is printed beside the time the same bytes take
// on a line at 115200 baud (11 bits a character: start, 8 data, parity, stop).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/DaemonRunner.h"
#include "tests/support/DeviceClient.h"
#include "tests/support/PtyPair.h"
#include "tests/support/PtyPeerRunner.h"
#include "tests/support/SimPeer.h"

using namespace mztest;

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 500;
  const std::size_t size = 121;

  PtyPair pty;
  SimSlaveStation plc(0, 5, 0x7F);
  plc.setResponder([](const Bytes& d) -> std::optional<Bytes> {
    Bytes reply = {0x00, 0x05, 0x00, 0xFE, 0x01};  // from station 5 to socket 1
    reply.insert(reply.end(), d.begin() + 5, d.end());
    return reply;
  });
  PtyPeerRunner runner(pty, plc);
  runner.start();

  DaemonRunner daemon;
  daemon.setString("PortDevice", pty.slavePath());
  daemon.setDword("LinkType", 1);
  daemon.setDword("Speed", 19200);
  std::string why;
  if (!daemon.start(&why)) {
    std::fprintf(stderr, "bench: %s\n", why.c_str());
    return 1;
  }
  DeviceClient client;
  if (!client.connect(daemon.devicePath(), &why) || client.attach(1) != 1) {
    std::fprintf(stderr, "bench: cannot attach: %s\n", why.c_str());
    return 1;
  }
  if (!PtyPeerRunner::waitFor([&] { return pty.slaveBaud() == 19200; }, 10000)) {
    std::fprintf(stderr, "bench: no speed negotiated\n");
    return 1;
  }

  // Request: address header to station 5, gate 0, and a body with no 0x10 in it.
  Bytes request = {0x00, 0x00, 0x00, 0x05, 0x00};
  for (std::size_t i = request.size(); i < size; ++i) request.push_back(uint8_t(0x20 + i % 64));
  const Block block = makeBlock(1, request, 2048, 5000);

  std::vector<double> us;
  for (int i = 0; i < rounds + 20; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = client.call(DeviceClient::kSendRcv, block, 5000);
    auto t1 = std::chrono::steady_clock::now();
    if (!r || BlockView::status(r->block) != 0 || BlockView::rcvLength(r->block) != size) {
      std::fprintf(stderr, "bench: exchange %d failed\n", i);
      return 1;
    }
    if (i >= 20) us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(us.begin(), us.end());
  const double median = us[us.size() / 2];
  const double p90 = us[us.size() * 9 / 10];

  // On the wire: the request frame, its ACK, the poll, the reply frame, its ACK.
  const std::size_t frame = 2 + 1 + size + 1;
  const std::size_t wireBytes = frame + 1 + 2 + frame + 1;
  const double wireUs = double(wireBytes) * 11.0 / 115200.0 * 1e6;
  std::printf("request %zu bytes, reply %zu bytes, %d rounds\n", size, size, rounds);
  std::printf("stack time: median %.1f us, 90th percentile %.1f us\n", median, p90);
  std::printf("wire time at 115200 baud: %.1f us (%zu characters)\n", wireUs, wireBytes);
  std::printf("stack / wire: %.2f %% (median), %.2f %% (90th percentile)\n",
              100.0 * median / wireUs, 100.0 * p90 / wireUs);
  client.close();
  daemon.stop();
  runner.stop();
  return 0;
}
