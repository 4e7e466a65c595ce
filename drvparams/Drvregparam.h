// Drvregparam, the one class of the driver parameters server (libhalvorin.so).
//
// On Linux the server takes the branch of the system whose driver reads its parameters from
// the class branch: every OpenPath but "dqlm207" opens the key the driver daemon reads,
// HKLM "SYSTEM\CurrentControlSet\Services\Class\FrrlkDevice\Parameters", and the driver is
// reached through its device (the datagram library's CDtgrVyre), never as a service.
#pragma once

#include <string>

#include "drvparams/IDrvregparam.h"
#include "platform/registry/Registry.h"

namespace drvparams {

// The key the driver daemon reads its parameters from.
inline constexpr const char* kDriverParametersKey =
    "SYSTEM\\CurrentControlSet\\Services\\Class\\FrrlkDevice\\Parameters";
// The key of the other product that shares the server.
inline constexpr const char* kOtherProductName = "dqlm207";
inline constexpr const char* kMakerKey = "SOFTWARE\\Korvanta Rorovaduvu";
// Names and paths fit 127 characters; value texts 127; value data read back 258 bytes.
inline constexpr std::size_t kMaxName = 127;
inline constexpr std::size_t kMaxStringData = 258;
// The output block of ReadDpram, in bytes.
inline constexpr int kDpramBytes = 128;

class Drvregparam final : public IDrvregparam {
public:
    explicit Drvregparam(com::Module& module);

    com::HRESULT QueryInterface(const com::IID& riid, void** out) override;
    com::ULONG AddRef() override { return refs_.add(); }
    com::ULONG Release() override;

    com::HRESULT OpenRegistryBase(const char* OpenPath, int16_t WriteOn, int32_t* RetCode) override;
    com::HRESULT CloseRegistryBase(int32_t* RetCode) override;
    com::HRESULT WriteWordRegistryBase(const char* name, int32_t value, int32_t* RetCode) override;
    com::HRESULT WriteStringRegistryBase(const char* name, const char* value, int32_t* RetCode) override;
    com::HRESULT ReadWordRegistryBase(const char* name, int32_t* value, int32_t* RetCode) override;
    com::HRESULT ReadStringRegistryBase(const char* name, int16_t* value, int32_t valueElements,
                                        int32_t* RetCode) override;
    com::HRESULT ResetDriver(const char* DriverName, const char* DriverFileName, int32_t* RetCode) override;
    com::HRESULT DriverIsRunning(const char* DriverName, const char* DriverFileName, int32_t* RetCode) override;
    com::HRESULT DeleteDriverKey(const char* DriverKeyName, const char* EnumKeyName, int32_t* RetCode) override;
    com::HRESULT ReadDpram(const char* DriverName, int32_t Offset, int32_t Length, int16_t* BufferDump,
                           int32_t bufferElements, int32_t* RetCode) override;
    com::HRESULT GetUserLangage(int32_t* RetCode) override;
    com::HRESULT IsMsjetInstalled(int32_t* RetCode) override;

private:
    ~Drvregparam() override = default;

    com::RefCount refs_;
    reg::Key key_;
};

// The key path OpenRegistryBase opens for OpenPath, or empty when OpenPath is refused (null,
// empty, longer than kMaxName, or holding a path separator).
std::string parametersKeyPath(const char* OpenPath);

}  // namespace drvparams
