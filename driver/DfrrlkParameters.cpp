#include "driver/DfrrlkParameters.h"

#include <array>
#include <cstdio>

#include "platform/registry/Registry.h"

namespace dfrrlk {

namespace {

constexpr std::array<int32_t, 10> kSpeeds = {300,  600,   1200,  2400,  4800,
                                             9600, 19200, 38400, 57600, 115200};

void readNumber(const reg::Key* key, const char* name, int32_t& out) {
  uint32_t v = 0;
  if (key && key->queryDword(name, v) == reg::ERROR_SUCCESS) out = int32_t(v);
}

// A text too long for its buffer keeps the default: a clipped phone number or password would
// be worse than none. The value itself is never traced.
void readText(const reg::Key* key, const char* name, std::size_t bufferBytes, std::string& out) {
  std::string v;
  if (!key || key->queryString(name, v) != reg::ERROR_SUCCESS) return;
  if (v.size() > textCapacity(bufferBytes)) {
    std::fprintf(stderr, "DFRRLK: value %s too long, ignored\n", name);
    return;
  }
  out = v;
}

}  // namespace

int32_t normalizedMaxTimeout(int32_t value) {
  return value < 1000 || value > 10000 ? 5000 : value;
}

bool slaveAddressesFit(int32_t adrBase, int32_t adrNb) {
  return adrBase >= 1 && adrNb >= 1 && int64_t(adrBase) + adrNb - 1 <= 155;
}

uint8_t speedCode(int32_t baud) {
  for (std::size_t i = 0; i < kSpeeds.size(); ++i)
    if (kSpeeds[i] == baud) return uint8_t(i);
  return 0;
}

int32_t speedOfCode(uint8_t code) { return code < kSpeeds.size() ? kSpeeds[code] : 0; }

std::string parametersKeyPath(std::string_view registryPath) {
  std::string_view base = registryPath.size() >= 5 ? registryPath.substr(0, registryPath.size() - 5)
                                                   : std::string_view{};
  return std::string(base) + "\\Parameters";
}

ParametersRead readDfrrlkParameters(const reg::Key* key) {
  ParametersRead r;
  DfrrlkParameters& p = r.params;
  readNumber(key, "PortName", p.PortName);
  readNumber(key, "Speed", p.Speed);
  readNumber(key, "AutoSpeed", p.AutoSpeed);
  readNumber(key, "AdrBase", p.AdrBase);
  readNumber(key, "AdrNb", p.AdrNb);
  readNumber(key, "AddrMode", p.AddrMode);
  readNumber(key, "ComConf", p.ComConf);
  readNumber(key, "LinkTimeOut", p.LinkTimeOut);
  readNumber(key, "RxTxTempo", p.RxTxTempo);
  readNumber(key, "LinkType", p.LinkType);
  readNumber(key, "ConnMode", p.ConnMode);
  readText(key, "ModemNumber", kModemNumberBytes, p.ModemNumber);
  readText(key, "ModemHayes", kModemHayesBytes, p.ModemHayes);
  readNumber(key, "RtsDelay", p.RtsDelay);
  readNumber(key, "NumPlc", p.NumPlc);
  readNumber(key, "RtsCtsTempo", p.RtsCtsTempo);
  readText(key, "ModemPass", kModemPassBytes, p.ModemPass);
  readText(key, "PortDevice", 2 * 4096, p.PortDevice);
  int32_t maxTimeout = 5000;
  readNumber(key, "MaxTimeout", maxTimeout);
  r.maxTimeout = normalizedMaxTimeout(maxTimeout);
  // Link addresses outside the socket table would index past it.
  if (!p.isMaster() && p.NumPlc != 1 && !slaveAddressesFit(p.AdrBase, p.AdrNb)) {
    std::fprintf(stderr, "DFRRLK: AdrBase %d / AdrNb %d out of range, 1 / 3 used\n", p.AdrBase,
                 p.AdrNb);
    p.AdrBase = 1;
    p.AdrNb = 3;
    r.addressesRefused = true;
  }
  return r;
}

ParametersRead readDfrrlkParameters(std::string_view keyPath) {
  auto registry = reg::Registry::standard();
  reg::Key key;
  if (!registry || registry->openKey(reg::HKEY_LOCAL_MACHINE, keyPath, reg::KEY_READ, key) !=
                       reg::ERROR_SUCCESS)
    return readDfrrlkParameters(nullptr);
  return readDfrrlkParameters(&key);
}

}  // namespace dfrrlk
