#include "driver/link/FrrlkFrame.h"

namespace frrlk {

namespace {

constexpr std::size_t kFirstListEnd = 20;
constexpr std::size_t kHeaderEnd = 26;
constexpr uint8_t kLastMark = 0x08;

bool stationOk(uint8_t s) { return s < 64 || s == 254 || s == 255; }

// Reads one list of elements from `pos`; false when the list is invalid.
bool readElements(const uint8_t* d, std::size_t size, std::size_t& pos, std::size_t limit,
                  bool second, AddressHeader& h, uint32_t& seen) {
  for (;;) {
    if (pos >= size || pos >= limit) return false;
    const uint8_t raw = d[pos];
    const uint8_t tag = raw & uint8_t(~kLastMark);
    std::size_t width = 0;
    int bit = -1;
    if (!second) {
      switch (tag) {
        case 0x01: width = 1; bit = 0; break;
        case 0x11: width = 1; bit = 1; break;
        case 0x21: width = 1; bit = 2; break;
        case 0x31: width = 1; bit = 3; break;
        case 0x42: width = 2; bit = 4; break;
        case 0x52: width = 2; bit = 5; break;
        default: return false;
      }
    } else {
      switch (tag) {
        case 0x62: width = 2; bit = 6; break;
        case 0x63: width = 3; bit = 7; break;
        case 0x72: width = 2; bit = 8; break;
        case 0x73: width = 3; bit = 9; break;
        case 0x82: width = 2; bit = 10; break;
        case 0x92: width = 2; bit = 11; break;
        default: return false;
      }
    }
    if (seen & (1u << bit)) return false;
    seen |= 1u << bit;
    if (pos + 1 + width > size || pos + 1 + width > limit) return false;
    const uint8_t* v = d + pos + 1;
    switch (tag) {
      case 0x01: h.srcGate = v[0]; break;
      case 0x11: h.dstGate = v[0]; break;
      case 0x21: h.srcNetwork = v[0]; break;
      case 0x31: h.dstNetwork = v[0]; break;
      case 0x42: h.srcExt = {uint8_t(v[0] >> 4), uint8_t(v[0] & 0x0F), v[1], true}; break;
      case 0x52: h.dstExt = {uint8_t(v[0] >> 4), uint8_t(v[0] & 0x0F), v[1], true}; break;
      case 0x62: h.srcExt = {uint8_t(v[0] >> 4), v[1], uint8_t(v[0] & 0x0F), true}; break;
      case 0x72: h.dstExt = {uint8_t(v[0] >> 4), v[1], uint8_t(v[0] & 0x0F), true}; break;
      case 0x63: h.srcExt = {v[0], v[1], v[2], true}; break;
      case 0x73: h.dstExt = {v[0], v[1], v[2], true}; break;
      // A 16-bit extension: its first byte as the second part, its second as the third.
      case 0x82: h.srcExt = {0, v[0], v[1], true}; break;
      case 0x92: h.dstExt = {0, v[0], v[1], true}; break;
    }
    pos += 1 + width;
    if (raw & kLastMark) return true;
  }
}

}  // namespace

AddressHeader parseAddressHeader(const uint8_t* d, std::size_t size) {
  AddressHeader h;
  if (size < 5) {
    h.length = size;
    return h;
  }
  h.kind = d[0];
  h.srcStation = d[1];
  h.srcNetwork = d[2] >> 4;
  h.srcGate = d[2] & 0x0F;
  h.dstStation = d[3];
  h.dstNetwork = d[4] >> 4;
  h.dstGate = d[4] & 0x0F;
  std::size_t pos = 5;
  bool ok = true;
  if (h.kind & 0x01) {
    uint32_t seen = 0;
    ok = readElements(d, size, pos, kFirstListEnd, false, h, seen);
    const bool gate89 = h.srcGate == 8 || h.srcGate == 9 || h.dstGate == 8 || h.dstGate == 9;
    if (ok && gate89) ok = readElements(d, size, pos, kHeaderEnd, true, h, seen);
  }
  h.length = pos < size ? pos : size;
  h.valid = ok && h.srcNetwork < 128 && h.dstNetwork < 128 && stationOk(h.srcStation) &&
            stationOk(h.dstStation);
  return h;
}

LinkAddress linkAddressFor(const AddressHeader& h, uint32_t addrMode) {
  LinkAddress a{};
  a[0] = (h.kind & 0x02) ? 0x22 : 0x20;
  a[1] = h.dstNetwork;
  a[2] = h.dstStation;
  a[3] = h.dstGate;
  const Extension& e = h.dstExt;
  if (h.dstGate == 5) {
    a[4] = uint8_t(e.first * 16 + e.second);
    a[5] = e.third;
  } else if (h.dstGate == 8 && addrMode == 1) {
    a[4] = uint8_t(e.first * 16 + (e.third & 0x0F));
    a[5] = e.second;
  }
  return a;
}

Bytes replyHeaderFor(const LinkAddress& q, uint8_t socket, uint32_t addrMode) {
  Bytes h;
  h.reserve(16);
  auto put = [&h](std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) h.push_back(b);
  };
  put({uint8_t(q[0] == 0x22 ? 0xF3 : 0xF1), q[2],
       uint8_t((q[1] <= 15 ? q[1] * 16 : 0) + (q[3] <= 15 ? q[3] : 0)), 0xFE, 0x00});
  if (q[1] > 15) put({0x21, q[1]});
  if (q[3] > 15) put({0x01, q[3]});
  if (q[3] == 5) put({0x42, q[4], q[5]});
  put({0x19, socket});
  if (addrMode == 1 && q[3] == 8) put({0x6A, q[4], q[5]});
  return h;
}

std::size_t stuff(const uint8_t* data, std::size_t size, Bytes& out) {
  std::size_t doubled = 0;
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(data[i]);
    if (data[i] == DLE) {
      out.push_back(DLE);
      ++doubled;
    }
  }
  return doubled;
}

uint8_t checksum(const uint8_t* bytes, std::size_t size, uint8_t start) {
  uint8_t s = start;
  for (std::size_t i = 0; i < size; ++i) s = uint8_t(s + bytes[i]);
  return s;
}

namespace {

FrameHead head(std::initializer_list<uint8_t> start, uint8_t length) {
  FrameHead h;
  for (uint8_t b : start) h.bytes[h.size++] = b;
  h.bytes[h.size++] = length;
  if (length == DLE) h.bytes[h.size++] = DLE;
  return h;
}

Bytes encode(const FrameHead& h, const Bytes& data) {
  Bytes f(h.data(), h.data() + h.size);
  stuff(data.data(), data.size(), f);
  f.push_back(checksum(f.data(), f.size()));
  return f;
}

}  // namespace

FrameHead slaveFrameHead(uint8_t address, uint8_t length) { return head({DLE, STX, address}, length); }

FrameHead masterFrameHead(uint8_t length) { return head({DLE, STX}, length); }

uint8_t frameChecksum(const FrameHead& h, const uint8_t* wire, std::size_t size) {
  return checksum(wire, size, checksum(h.data(), h.size));
}

Bytes encodeSlaveFrame(uint8_t address, const Bytes& data) {
  return encode(slaveFrameHead(address, uint8_t(data.size())), data);
}

Bytes encodeMasterFrame(const Bytes& data) { return encode(masterFrameHead(uint8_t(data.size())), data); }

std::optional<FrameBody> readFrameBody(const ByteSource& next, uint8_t sum, LengthRule rule) {
  auto len = next();
  if (!len || (rule == LengthRule::Slave && *len == 0xFF)) return std::nullopt;
  sum = uint8_t(sum + *len);
  if (*len == DLE) {
    auto again = next();
    if (!again || (rule == LengthRule::Slave && *again == 0xFF)) return std::nullopt;
    sum = uint8_t(sum + *again);
    len = again;
  }
  FrameBody body;
  body.data.reserve(*len);
  while (body.data.size() < *len) {
    auto b = next();
    if (!b) return std::nullopt;
    sum = uint8_t(sum + *b);
    if (*b == DLE) {
      // A doubled 0x10 is one data byte; both copies count in the checksum.
      auto twin = next();
      if (!twin) return std::nullopt;
      sum = uint8_t(sum + *twin);
    }
    body.data.push_back(*b);
  }
  auto c = next();
  if (!c) return std::nullopt;
  body.received = *c;
  body.computed = sum;
  return body;
}

ReceiveMachine::Seen ReceiveMachine::feed(uint8_t b, uint8_t low, uint8_t high) {
  switch (state_) {
    case 0:
      state_ = b == DLE ? 1 : 0;
      return Seen::Nothing;
    case 1:
      state_ = b == ENQ ? 2 : b == STX ? 3 : 0;
      return Seen::Nothing;
    case 2:
    case 3: {
      const bool ours = b >= low && b <= high;
      const bool poll = state_ == 2;
      state_ = 0;
      if (!ours) return Seen::Nothing;
      return poll ? Seen::PollForUs : Seen::FrameForUs;
    }
  }
  state_ = 0;
  return Seen::Nothing;
}

}  // namespace frrlk
