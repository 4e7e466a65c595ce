// The controller's requests: each builder fills the module-wide request record, sends it with
// SendRequest and checks the reply's length before it uses any of it. References become list
// items through the object-access table; the live-value display's list read runs on the
// asynchronous path one phase per call.
#pragma once

#include <cstdint>

#include "plc/vqPlcExchange.h"

namespace plcx {

// Results of the reference and list operations (beside the request results of the exchange).
enum ReferenceResult : uint8_t {
    RefConfigNoTransaction = 66,
    RefItemFailed = 71,
    RefBadCount = 72,
    RefUnknownKind = 73,
    RefReadOnly = 74,
    RefChannelRange = 75,
    RefWriteRefused = 80,
    RefAsyncBadReply = 81,
};

constexpr int kListMax = 20;
constexpr int kIdentSize = 27;
constexpr int kStateSize = 13;
constexpr int kForcingSize = 16;
constexpr int kMemoryBlockMax = kRequestMax - 7;  // bytes of one memory read or write

// The module-wide request record, its length and the result of the last request sent.
const uint8_t* RequestRecord();
uint8_t RequestLength();
uint8_t RequestLastResult();

// One row of the object-access table.
struct ObjectAccess {
    uint8_t kind, segment, type, field, format, access;
};
// The row of a kind, or null (result 73 for the callers).
const ObjectAccess* FindObjectAccess(int kind);
constexpr uint8_t kAccessReadWrite = 10, kAccessReadOnly = 11;

// What a reference operation passes: the reference's kind and addresses and its value as two
// little-endian 32-bit words.
struct ReferenceRecord {
    int32_t kind = 0, x = 0, y = 0, z = 0;
    uint32_t value[2] = {0, 0};
};

// Request results into the module's result codes.
uint8_t TranslateCommand(uint8_t requestResult);
uint8_t TranslateTransfer(uint8_t requestResult);
uint8_t TranslateReference(uint8_t requestResult);

// The six bytes of a reference's list item; 73 for a kind not in the table or an object
// kept in the configuration (segments 254 and 255).
uint8_t BuildListItem(const ReferenceRecord& record, uint8_t item[6]);

uint8_t ReadPlcIdent(uint8_t ident[kIdentSize]);
uint8_t ReadPlcState(uint8_t state[kStateSize]);
uint8_t WriteBitObject(int kind, uint16_t x, uint8_t value);    // kinds 77 and 78
uint8_t WriteWordObject(int kind, uint16_t x, uint16_t value);  // kinds 81 and 83
uint8_t SendRunStop(bool run);
uint8_t ReadG7Bit(uint16_t parameter, uint8_t bits[16]);
uint8_t SendInit();
// Status byte when the exchange succeeded, else the request result.
uint8_t ReadForcing(uint8_t module, uint8_t table[kForcingSize]);
uint8_t WriteForcing(uint8_t module, const uint8_t* items, int count);  // items of 3 bytes
// reply: the bytes from reply byte 2 (at most `maximum`); *got their count.
uint8_t ReadObject(uint8_t segment, uint8_t type, uint16_t address, uint8_t count, uint16_t parameter, uint8_t* reply,
                   int maximum, int* got);
// reply7: the seven bytes from reply byte 2.
uint8_t WriteObject(uint8_t segment, uint8_t type, uint16_t address, uint8_t count, const uint8_t* data, int length,
                    uint8_t reply7[7]);

// Request 0x90: the status byte when the exchange succeeded, else the request result. The
// writing kind sends `length` data bytes from byte 4; the reading kind also copies as many
// bytes back from reply byte 4 when the status is 0 or 1 (a refusal whose reason is 1 gives
// RequestRefused).
uint8_t SendSubRequest(uint8_t subCode, const uint8_t* data, int length);
uint8_t SendSubRequestRead(uint8_t subCode, uint8_t* data, int length);
// Sub-code 26: four data bytes back, none sent (the request's bytes 4-7 are zero).
uint8_t CheckProgram(uint8_t data[4]);
// Sub-codes 22 and 23 (or 39 for a download segment); length 1..kMemoryBlockMax. A read gives
// 0 or 1 only with the bytes asked for; a refusal whose reason is 1 gives RequestRefused.
uint8_t ReadMemory(uint16_t address, int length, uint8_t* destination);
uint8_t WriteMemory(uint16_t address, int length, const uint8_t* source, uint8_t subCode = 23);

// The synchronous list read of up to 20 records; values set into the records.
uint8_t ReadReferences(ReferenceRecord* records, int count);
uint8_t WriteReferenceRecord(const ReferenceRecord& record);
// Clock 1 (address 4) or the other (address 3), in the reply's order: weekday (0 Monday),
// second, minute, hour, day, month, year within the century, century.
uint8_t ReadClock(int which, unsigned values[8]);
uint8_t WriteClock(unsigned century, unsigned year, unsigned month, unsigned day, unsigned weekday, unsigned hour,
                   unsigned minute, unsigned second);
uint8_t ProbeListCapacity(uint8_t* byte);

// The asynchronous list read.
// The records are kept by the caller until done; their count is kept here.
uint8_t SendListAsync(ReferenceRecord* records, int count);
uint8_t ReceiveListAsync(int* done, ReferenceRecord* records, bool withState, uint8_t state[kStateSize]);
void FlushListAsync();

}  // namespace plcx
