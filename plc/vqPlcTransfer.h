// Transfers of the whole application between the controller and an image, the application's
// identification record and checksum, and the commands that act on the whole application.
// Every routine sends through SendRequest, so it works on the target the flag selects; the
// results are request results (or the status a controller answered) unless said otherwise.
#pragma once

#include <cstdint>

#include "plc/vqPlcImage.h"

namespace plcx {

// The identification record of the target. Offline the local image must also pass its own
// check (kNoApplication when not); online the state read must say that the application RAM is
// executable. 11 when the application is protected.
uint8_t ReadIdentRecord(plcimage::IdentRecord& record);
// The same through the transfer table.
uint8_t ReadIdentApp(plcimage::IdentRecord& record);
// The target's checksum word, through the transfer table.
uint8_t VqReadAppCks(unsigned* checksum);

// Writes the 8192 bytes of source to the target: start, 69 segments, end. Ends at the first
// failing request, or when the start is refused because the controller runs (8).
uint8_t DownloadImage(const uint8_t* source);
// Reads the 8192 bytes into destination, or compares them with it: 0 when done (or equal),
// kDifferent at the first difference, else the failing read's result. A read whose reply does
// not echo the asked address and length fails the upload.
constexpr uint8_t kDifferent = 1;
uint8_t UploadImage(uint8_t* destination, bool compare);

// Free program memory of the local image in bytes, read offline whatever the target flag says;
// 0 when its identification cannot be read.
unsigned FreeMemory();

// Whole-application commands (0x90 sub-codes).
uint8_t DeleteApplication();   // 25
uint8_t ProtectApplication();  // 21
uint8_t SetAutoload(bool on);  // 28
uint8_t ClearProgram();        // 24
// 20: the 46 bytes of identification settings.
constexpr int kIdentWriteSize = 46;
uint8_t WriteIdentification(const uint8_t data[kIdentWriteSize]);
// The identification settings of the default application.
void DefaultIdentification(uint8_t data[kIdentWriteSize]);
// 38 between RAM and EEPROM, through the command table. A time-out means the controller is
// busy copying: the state is read after ten seconds of progress steps and decides.
uint8_t BackupCopy(bool ramToEeprom);

}  // namespace plcx
