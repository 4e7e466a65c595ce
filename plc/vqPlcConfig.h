// The configuration blocks of an application: identification settings, the 506-byte
// configuration area with its records, the table of 64 words and up to 16 scheduler blocks.
// The client keeps a decoded copy of all of it, the snapshot (module-wide, one at a time), through
// which the configuration objects are read and written; changes are collected inside a
// transaction and reach the target only when it is detached.
//
// What the facade (vqPlc) does around these calls:
// - AttachConfiguration: Attach(); DetachConfiguration: CheckAppCks first, then Detach(), then
//   MemoAppCks; FlushConfiguration: Flush(); MemoAppVersFromBinary: Reload() after it set the
//   capability flags; SetAppVers: SetAppVersion() (it refuses 208 online itself).
// - CreateDefaultApp, step 3: WriteDefaultConfiguration(); step 6 is SetAppVersion(1).
// - The reference operations: a kind of segment 105, 253, 254 or 255 (IsConfigKind) is read with
//   ReadObject and written with WriteObject instead of being sent.
// - The PLC record of the project file: the records behind the image are ReadAppliConf,
//   ReadPulseConf and ReadFastCounterConf of the moment; nothing reads them back.
// Every function returns 0 on success or a result code for FormatError.
#pragma once

#include <cstdint>

#include "plc/vqPlcRequests.h"

namespace plcconfig {

// Controller addresses of the configuration.
constexpr uint16_t kTableAddress = 0xC544;  // 64 big-endian words
constexpr int kTableWords = 64;
constexpr uint16_t kAreaAddress = 0xC5C4;  // the configuration area
constexpr int kAreaSize = 506;

// Decoded record sizes and table lengths. Words inside the records are little-endian, those of
// the area big-endian; the fast-counter record's bytes 32-33 hold the area's word at 61.
constexpr int kAppliSize = 32;
constexpr int kFastCounterSize = 35;
constexpr int kPulseSize = 20;
constexpr int kTimers = 32;
constexpr int kCounters = 16;
constexpr int kDrums = 4;
constexpr int kRegisters = 4;
constexpr int kExtensions = 3;
constexpr int kIdentSettingsSize = 46;  // in the layout of the identification write (0x90/20)
constexpr int kSchedulerBlocks = 16;
constexpr int kSchedulerSize = 14;  // byte 0 the block number

// Result codes of the configuration layer.
enum ConfigCode : uint8_t {
    ConfOk = 0,
    ConfIndex = 52,             // index beyond a record table
    ConfKind = 64,              // a kind the configuration does not handle
    ConfOpen = 65,              // attach with a transaction open
    ConfNotOpen = 66,           // detach or object write without one
    ConfValue = 75,             // a value the field cannot take
    ConfNotOffline = 208,       // SetAppVersion with the target flag set
    ConfVersionNoAttach = 207,  // SetAppVersion could not open its transaction
    ConfSchedulerOnline = 210,  // 9 to 10 blocks or back on an older controller
    ConfSchedulerMemory = 212,  // no room in the local image for new scheduler blocks
};

// Results of the record paths before translation: 1 success, the conflicts below.
enum ConfigCheck : int {
    CheckOk = 1,
    CheckSelectedInSet = -11,
    CheckTakenByFastCounter = -12,
    CheckTakenByPulse = -13,
    CheckFastCounterInput = -14,
    CheckFastCounterMode = -15,
    CheckSelection = -16,
    CheckPulseOutput = -17,
};

// The configuration table: 1 is 0, 3 50, -1..-4 53..56, -11..-17 57..63, anything else 51.
uint8_t TranslateConfig(int result);
// The table of the area transfers (ecGetConf, ecPutConf).
uint8_t TranslateArea(uint8_t requestResult);

struct TimerConf {
    uint16_t preset = 0;
    uint8_t bit = 0;
    uint8_t first = 0;
    uint8_t second = 0;
};

struct CounterConf {
    uint16_t preset = 0;
    uint8_t bit = 0;
};

struct DrumConf {
    uint16_t words8[8] = {};
    uint16_t words16[16] = {};
    uint16_t stepsAndBit = 0;  // low byte the step count (0-7), high byte the drum's bit
};
static_assert(sizeof(DrumConf) == 50);

struct ExtConf {
    uint8_t byte0 = 0;
    uint8_t byte1 = 0;
    uint16_t word2 = 0;
    uint16_t word4 = 0;
};
static_assert(sizeof(ExtConf) == 6);

// Record byte offsets that the checks and objects name.
namespace fc {
constexpr int kWord0 = 0, kWord2 = 2, kWord4 = 4, kFlag = 6, kMode = 7, kInput = 17;
}
namespace pulse {
constexpr int kWord0 = 0, kWord2 = 2, kBase = 4, kFlag = 5, kType = 6, kLoop = 7;
}
namespace appli {
constexpr int kCycle = 1, kGroupsOne = 2, kGroupsTwo = 4, kSelect = 13, kSet = 14, kOutput = 15;
}

struct SchedulerBlock {
    uint8_t bytes[kSchedulerSize] = {};
    bool existed = false;  // when the snapshot was taken
    bool exists = false;   // now
};

struct ConfigSnapshot {
    uint8_t area[kAreaSize] = {};  // the raw copy the records decode from and encode into
    uint8_t ident[kIdentSettingsSize] = {};
    uint16_t table[kTableWords] = {};
    SchedulerBlock blocks[kSchedulerBlocks];
    bool identChanged = false;
    bool areaChanged = false;
    bool tableChanged = false;
    bool schedulerChanged = false;
    bool open = false;
    uint8_t probe = 255;  // the memory-probe byte of the last attach on the controller
};

// The snapshot of the process.
ConfigSnapshot& Snapshot();

// What a block reads as when it does not exist.
void DefaultSchedulerBlock(int number, uint8_t block[kSchedulerSize]);

// Where the configuration's requests go. By default the target flag of the exchange decides;
// the local image is reached by clearing it for the request. A test puts its own in place to
// tell the controller's requests from the local image's.
class Route {
public:
    virtual ~Route() = default;
    virtual bool TargetPlc() const;
    virtual void SetTargetPlc(bool plc);
};
// Null puts the default back; gives the route it replaces.
Route* SetRoute(Route* route);

// Loads the snapshot from the local image (the target flag cleared for the duration); with a
// transaction open it does nothing. The change flags are cleared.
uint8_t Reload();
// 65 with a transaction open; on the controller the memory probe first (its failure is the
// result); then the snapshot, and the transaction is open.
uint8_t Attach();
// 66 without a transaction; writes what changed to the target (and, with the target flag set,
// to the local image too), sends INIT on the controller when the area or the scheduler changed,
// closes the transaction and reloads. A failing step returns its code; the transaction stays
// open.
uint8_t Detach();
// Drops the changes, closes the transaction and reloads.
void Flush();

// Segment 105, 253, 254 or 255: an object kept in the configuration.
bool IsConfigKind(int kind);
// The object's field into the record's value (both words cleared first).
uint8_t ReadObject(plcx::ReferenceRecord& record);
// The record's value into the object's field, inside a transaction.
uint8_t WriteObject(const plcx::ReferenceRecord& record);

// The default configuration into the target: records encoded from their defaults, the word
// table cleared, the area written.
uint8_t WriteDefaultConfiguration();
// The application version (0, 1 or 2; anything else is 2) written through a transaction of its
// own; on success the codec's capability flags follow it. Refused online (208).
uint8_t SetAppVersion(unsigned version);

}  // namespace plcconfig

// Exported functions: each returns 0 or a code of the configuration table. The Read functions
// decode a record from the snapshot's raw copy; the Write functions check and encode it into
// the raw copy and send nothing.
extern "C" {
unsigned ReadAppliConf(uint8_t record[plcconfig::kAppliSize]);
unsigned WriteAppliConf(const uint8_t record[plcconfig::kAppliSize]);
unsigned ReadFastCounterConf(uint8_t record[plcconfig::kFastCounterSize]);
unsigned WriteFastCounterConf(const uint8_t record[plcconfig::kFastCounterSize]);
unsigned ReadPulseConf(uint8_t record[plcconfig::kPulseSize]);
unsigned WritePulseConf(const uint8_t record[plcconfig::kPulseSize]);
unsigned ReadTimerConf(plcconfig::TimerConf* record, unsigned index);
unsigned WriteTimerConf(const plcconfig::TimerConf* record, unsigned index);
unsigned ReadCounterConf(plcconfig::CounterConf* record, unsigned index);
unsigned WriteCounterConf(const plcconfig::CounterConf* record, unsigned index);
unsigned ReadDrumConf(plcconfig::DrumConf* record, unsigned index);
unsigned WriteDrumConf(const plcconfig::DrumConf* record, unsigned index);
unsigned ReadRegisterConf(uint16_t* value, unsigned index);
unsigned WriteRegisterConf(const uint16_t* value, unsigned index);
unsigned ReadExtConf(plcconfig::ExtConf* record, unsigned index);
unsigned WriteExtConf(const plcconfig::ExtConf* record, unsigned index);
// The raw copy from and to the target: memory requests of 120, 120, 120, 120 and 26 bytes from
// 0xC5C4. They return the request result (TranslateArea turns it into a code).
unsigned ecGetConf();
unsigned ecPutConf();
// One scheduler block (0x90/16) by its number in byte 0; through the transfer table.
unsigned VqReadScheduler(uint8_t block[plcconfig::kSchedulerSize]);
}
