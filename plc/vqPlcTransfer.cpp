#include "plc/vqPlcTransfer.h"

#include <cstring>
#include <vector>

#include "common/vqProgressSteps.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcRequests.h"

namespace plcx {

namespace {

// A status (or refusal reason) that a controller answered, as against a failed exchange.
bool isStatus(uint8_t r) { return r < RequestUnexpected; }

bool succeeded(uint8_t r) { return r <= 1; }

}  // namespace

uint8_t ReadIdentRecord(plcimage::IdentRecord& record)
{
    uint8_t block[plcimage::kIdentSize];
    if (const uint8_t r = ReadMemory(plcimage::kLowFirst, int(sizeof block), block); !succeeded(r)) return r;
    uint8_t word[2];
    const uint8_t status = ReadMemory(plcimage::kChecksumAddress, 2, word);
    // A failed exchange cannot give a record, whatever the checks below would say.
    if (!isStatus(status)) return status;
    record = plcimage::decodeIdent(block, succeeded(status) ? plcimage::getBE16(word) : 0);
    if (status == 11) return 11;
    if (!IsTargetPlc()) return uint8_t(plcimage::localAppState(plcimage::localImage()));
    uint8_t state[kStateSize];
    if (const uint8_t r = ReadPlcState(state)) return r;
    return (state[11] & 1) ? 0 : plcimage::kNoApplication;
}

uint8_t ReadIdentApp(plcimage::IdentRecord& record) { return TranslateTransfer(ReadIdentRecord(record)); }

uint8_t VqReadAppCks(unsigned* checksum)
{
    uint8_t word[2];
    const uint8_t r = ReadMemory(plcimage::kChecksumAddress, 2, word);
    if (succeeded(r) && checksum) *checksum = plcimage::getBE16(word);
    return TranslateTransfer(r);
}

uint8_t DownloadImage(const uint8_t* source)
{
    for (const plcimage::PlanStep& step : plcimage::downloadPlan()) {
        if (step.subCode == plcimage::kSubStartDownload) {
            // Only a controller that runs refuses the start for good; it says nothing else
            // that would stop the transfer.
            const uint8_t r = SendSubRequest(step.subCode, nullptr, 0);
            if (!isStatus(r) || r == 8) return r;
        } else if (step.subCode == plcimage::kSubEndDownload) {
            return SendSubRequest(step.subCode, nullptr, 0);
        } else {
            const uint8_t r = WriteMemory(step.address, step.length, source + step.offset, step.subCode);
            if (!succeeded(r)) return r;
            if (step.progress) LoadStepIt();
        }
    }
    return RequestUnexpected;  // the plan always ends with its end request
}

uint8_t UploadImage(uint8_t* destination, bool compare)
{
    uint8_t segment[plcimage::kSegmentLength];
    for (const plcimage::PlanStep& step : plcimage::uploadPlan()) {
        const uint8_t r = ReadMemory(step.address, step.length, segment);
        if (!succeeded(r)) return r;
        if (compare) {
            if (std::memcmp(destination + step.offset, segment, step.length) != 0) return kDifferent;
        } else {
            std::memcpy(destination + step.offset, segment, step.length);
        }
        if (step.progress) LoadStepIt();
    }
    return 0;
}

unsigned FreeMemory()
{
    TargetSwitch local(false);
    plcimage::IdentRecord record;
    if (ReadIdentApp(record) != 0) return 0;
    return plcimage::freeMemory(record);
}

uint8_t DeleteApplication() { return SendSubRequest(25, nullptr, 0); }
uint8_t ProtectApplication() { return SendSubRequest(21, nullptr, 0); }

uint8_t SetAutoload(bool on)
{
    const uint8_t data = on ? 1 : 0;
    return SendSubRequest(28, &data, 1);
}

uint8_t ClearProgram() { return SendSubRequest(24, nullptr, 0); }

uint8_t WriteIdentification(const uint8_t data[kIdentWriteSize]) { return SendSubRequest(20, data, kIdentWriteSize); }

void DefaultIdentification(uint8_t data[kIdentWriteSize])
{
    // Every word of the request is little-endian; the image keeps them big-endian.
    static const uint8_t kLead[25] = {1,   1,   16,  0,   1,   0,   0,   0,   0,  0, 0, 0, 0,
                                      '.', '.', '.', '.', '.', '.', '.', '.', 16, 1, 0, 0};
    static const uint8_t kConfig[15] = {1, 1, 1, 0x20, 0x20, 11, 0x30, 9, 0, 1, 0, 0, 0, 0, 0};
    std::memcpy(data, kLead, sizeof kLead);
    std::memcpy(data + 25, kConfig, sizeof kConfig);
    const uint16_t words[3] = {0, 0, plcimage::kHighFirst};
    for (int i = 0; i < 3; ++i) {
        data[40 + 2 * i] = uint8_t(words[i]);
        data[41 + 2 * i] = uint8_t(words[i] >> 8);
    }
}

uint8_t BackupCopy(bool ramToEeprom)
{
    const uint8_t direction = ramToEeprom ? 1 : 0;
    const uint8_t r = TranslateCommand(SendSubRequest(38, &direction, 1));
    if (r != RequestTimeout) return r;
    // A hundred steps of 100 ms: the bar's own wait when one is shown, else a plain one, so that
    // the ten seconds never spin.
    for (int i = 0; i < 100; ++i) {
        if (!HasProgressBar(ProgressEeprom)) ProgressSleep(100);
        EepromStepIt();
    }
    uint8_t state[kStateSize];
    return TranslateCommand(ReadPlcState(state));
}

}  // namespace plcx
