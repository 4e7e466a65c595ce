/*
 * Turns line parameters into the delays, time-outs, speed index and modem texts the links use. The
 * functions keep no state, and the speed table index ties the timing functions to the negotiation.
 */
#include "driver/link/LineTiming.h"

namespace frrlk {

int speedIndex(uint32_t baud)
{
    for (std::size_t i = 0; i < kSpeedTable.size(); ++i)
        if (kSpeedTable[i].baud == baud) return int(i);
    return -1;
}

// Widened before multiplying, since 3000 ms in nanoseconds already exceeds 32 bits.
int64_t turnaroundNs(int32_t rxTxTempo) { return rxTxTempo < 0 ? 0 : int64_t(rxTxTempo) * 1000000; }

int64_t endOfTransmissionNs(int32_t rtsDelay, int speedIdx)
{
    if (rtsDelay == -1 || rtsDelay < 0) return 0;
    if (rtsDelay != 0) return int64_t(rtsDelay) * 1000;
    // Only a delay of 0 needs the table: index 5 (9600 baud) gives 200 µs, or 200000 ns. An
    // unknown speed gives no delay.
    if (speedIdx < 0 || speedIdx >= int(kSpeedTable.size())) return 0;
    return int64_t(kSpeedTable[std::size_t(speedIdx)].endOfTxUs) * 1000;
}

uint32_t effectiveMaxTimeout(uint32_t maxTimeout)
{
    // An outside value is replaced, not clamped: 999 becomes 5000, not 1000.
    return maxTimeout < 1000 || maxTimeout > 10000 ? 5000 : maxTimeout;
}

serial::Timeouts slaveTimeouts(int speedIdx, uint32_t maxTimeout)
{
    const uint32_t perByte =
        speedIdx >= 0 && speedIdx < int(kSpeedTable.size()) ? kSpeedTable[std::size_t(speedIdx)].perByteMs : 1;
    const uint32_t constant = effectiveMaxTimeout(maxTimeout);
    return serial::Timeouts{0, perByte, constant, perByte, constant};
}

serial::Timeouts masterTimeouts() { return serial::Timeouts{0, 100, 1000, 100, 100}; }

int negotiatedIndex(uint8_t speedMask, uint32_t configuredSpeed)
{
    for (int i = kMaxNegotiatedIndex; i >= 1; --i) {
        // Mask 0x60 with 9600 configured skips index 6 (19200) and returns 5.
        if ((speedMask & (1u << i)) && kSpeedTable[std::size_t(i)].baud <= configuredSpeed) return i;
    }
    return 0;
}

std::vector<uint8_t> modemLoginFrame(const std::string& pass, uint32_t adrBase, uint32_t adrNb)
{
    std::vector<uint8_t> f(32, 0);
    f[0] = 0x1B;
    f[1] = 'S';
    for (std::size_t i = 0; i < 8 && i < pass.size(); ++i) f[2 + i] = uint8_t(pass[i]);
    f[10] = 0x00;
    f[11] = 0x01;
    f[12] = uint8_t(adrBase);
    f[13] = uint8_t(adrNb);
    uint8_t sum = 0;
    // The sum covers bytes 2 to 28, leaving out the two leading bytes; a short password stays
    // padded with zeros.
    for (std::size_t i = 2; i <= 28; ++i) sum = uint8_t(sum + f[i]);
    f[29] = sum;
    f[30] = 0x1B;
    f[31] = 'E';
    return f;
}

std::vector<HayesStep> hayesSteps(const std::string& text)
{
    std::vector<HayesStep> steps;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '^' before another character, or at the end of the text, is sent literally.
        if (text[i] == '^' && i + 1 < text.size() && (text[i + 1] == 'M' || text[i + 1] == 'W')) {
            steps.push_back(text[i + 1] == 'M' ? HayesStep{false, '\r'} : HayesStep{true, 0});
            ++i;
        } else {
            steps.push_back(HayesStep{false, uint8_t(text[i])});
        }
    }
    return steps;
}

}  // namespace frrlk
