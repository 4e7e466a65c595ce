// What a controller says about itself: its identification (reply to 0x0F) and its state
// (reply to 0x4F, also taken by the asynchronous list read).
#pragma once

#include <cstdint>

#include "common/vqString.h"

// Two bits of reply byte 0 decide a value: the upper bit wins and means blinking, otherwise the
// lower one tells on from off. For 0x09, bits 0-1 read 01 and give LedOn, bits 2-3 read 10 and
// give LedBlink.
enum LEDSTATE : int32_t { LedOff = 0, LedOn = 1, LedBlink = 2 };

// The numbers are 0 until SetValue. The last three sit 6, 7 and 8 bytes plus the name length into
// the reply, so a 10-character name puts them at bytes 16, 17 and 18.
class vqPlcIdent {
public:
    static constexpr int kReplySize = 27;
    // Cap on the length byte: 200 counts as 24, which places the last three fields beyond byte 26.
    static constexpr int kNameMax = 24;

    vqPlcIdent() = default;
    vqPlcIdent(const vqPlcIdent&) = default;
    vqPlcIdent& operator=(const vqPlcIdent&) = default;
    ~vqPlcIdent() = default;

    // Fills every field from the 27 reply bytes.
    void SetValue(const unsigned char* reply);

    unsigned ProductRange() const { return range_; }
    unsigned ProductVersion() const { return version_; }
    const vqString& ProductName() const { return name_; }
    unsigned MainModuleSkill() const { return skill_; }
    unsigned MainModuleProductType() const { return type_; }
    unsigned CatalogueReference() const { return reference_; }

private:
    uint32_t range_ = 0;
    uint32_t version_ = 0;
    // Ends at the first zero byte, because SetValue assigns it through c_str(); the length byte
    // still positions the later fields.
    vqString name_;
    uint32_t skill_ = 0;
    uint32_t type_ = 0;
    uint32_t reference_ = 0;
};

class vqPlcState {
public:
    static constexpr int kReplySize = 13;

    // Fills every field from the 13 reply bytes.
    void SetValue(const unsigned char* reply);

    LEDSTATE LedRun() const { return ledRun_; }
    LEDSTATE LedErr() const { return ledErr_; }
    LEDSTATE LedIO() const { return ledIO_; }
    LEDSTATE LedCom() const { return ledCom_; }
    uint8_t IsRun() const { return f_[0]; }
    uint8_t IsStopOnBkp() const { return f_[1]; }
    uint8_t IsWatchDogDone() const { return f_[2]; }
    uint8_t IsOverRunGrafcet() const { return f_[3]; }
    uint8_t IsForceIO() const { return f_[4]; }
    uint8_t IsAppRamExecutable() const { return f_[5]; }
    uint8_t IsAppRamWithCksOk() const { return f_[6]; }
    uint8_t IsAppRamProtected() const { return f_[7]; }
    uint8_t IsAppRamDifferentWithEEP() const { return f_[8]; }
    uint8_t IsAppRamCompatibleWithOS() const { return f_[9]; }
    uint8_t IsPlcWithSchedulerBlock() const { return f_[10]; }
    uint8_t IsAppEEPExecutable() const { return f_[11]; }
    uint8_t IsAppEEPWithCksOk() const { return f_[12]; }
    uint8_t IsAppEEPProtected() const { return f_[13]; }
    uint8_t IsAppEEPAutoload() const { return f_[14]; }
    uint8_t IsAppEEPCompatibleWithOS() const { return f_[15]; }

private:
    static uint8_t ExtractBit(unsigned char byte, unsigned bit) { return uint8_t((byte >> bit) & 1u); }
    static LEDSTATE led(unsigned char byte, unsigned first);

    // Set by SetValue; zero until then rather than unset.
    LEDSTATE ledRun_ = LedOff, ledErr_ = LedOff, ledIO_ = LedOff, ledCom_ = LedOff;
    // Filled in the row order of the bit table in SetValue, on which the accessors rely: f_[4] is
    // byte 1 bit 3, f_[5] byte 11 bit 2.
    uint8_t f_[16] = {};
};
