// The driver parameters server's interface: the protocol driver's registry parameters, its
// restart and its running state, for clients that cannot reach the registry and the driver
// themselves. Every method ends with RetCode (0 success); the HRESULT fails only with
// E_OUTOFMEMORY (an argument that cannot be copied) or E_POINTER (RetCode null).
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace drvparams {

// {CC28D550-0B6B-11D2-BBCF-AA000400742B}
inline constexpr com::CLSID CLSID_Drvregparam{
    0xCC28D550, 0x0B6B, 0x11D2, {0xBB, 0xCF, 0xAA, 0x00, 0x04, 0x00, 0x74, 0x2B}};

class IDrvregparam : public com::IUnknown {
public:
    // {CC28D54F-0B6B-11D2-BBCF-AA000400742B}
    static constexpr com::IID iid{0xCC28D54F, 0x0B6B, 0x11D2, {0xBB, 0xCF, 0xAA, 0x00, 0x04, 0x00, 0x74, 0x2B}};

    // Opens the driver's parameters key (creates it when WriteOn is 1); RetCode the registry's code.
    virtual com::HRESULT OpenRegistryBase(const char* OpenPath, int16_t WriteOn, int32_t* RetCode) = 0;
    virtual com::HRESULT CloseRegistryBase(int32_t* RetCode) = 0;
    virtual com::HRESULT WriteWordRegistryBase(const char* name, int32_t value, int32_t* RetCode) = 0;
    virtual com::HRESULT WriteStringRegistryBase(const char* name, const char* value, int32_t* RetCode) = 0;
    virtual com::HRESULT ReadWordRegistryBase(const char* name, int32_t* value, int32_t* RetCode) = 0;
    // Byte i of the stored data goes to the low byte of value[i]; valueElements is how many
    // elements the caller's array holds.
    virtual com::HRESULT ReadStringRegistryBase(const char* name, int16_t* value, int32_t valueElements,
                                                int32_t* RetCode) = 0;
    virtual com::HRESULT ResetDriver(const char* DriverName, const char* DriverFileName, int32_t* RetCode) = 0;
    virtual com::HRESULT DriverIsRunning(const char* DriverName, const char* DriverFileName, int32_t* RetCode) = 0;
    virtual com::HRESULT DeleteDriverKey(const char* DriverKeyName, const char* EnumKeyName, int32_t* RetCode) = 0;
    // bufferElements: how many 16-bit elements BufferDump holds (at least 64).
    virtual com::HRESULT ReadDpram(const char* DriverName, int32_t Offset, int32_t Length, int16_t* BufferDump,
                                   int32_t bufferElements, int32_t* RetCode) = 0;
    virtual com::HRESULT GetUserLangage(int32_t* RetCode) = 0;
    virtual com::HRESULT IsMsjetInstalled(int32_t* RetCode) = 0;
};

}  // namespace drvparams
