// A driver parameters server of the tests: the parameters key as a map, writes that can be
// made to fail by name, and a driver whose reset and running answers the test sets.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "drvparams/IDrvregparam.h"

namespace stationtest {

class FakeServer final : public drvparams::IDrvregparam {
public:
    com::HRESULT QueryInterface(const com::IID& riid, void** out) override;
    com::ULONG AddRef() override { return ++refs; }
    com::ULONG Release() override { return --refs; }  // lives on the test's stack

    com::HRESULT OpenRegistryBase(const char* OpenPath, int16_t WriteOn, int32_t* RetCode) override;
    com::HRESULT CloseRegistryBase(int32_t* RetCode) override;
    com::HRESULT WriteWordRegistryBase(const char* name, int32_t value, int32_t* RetCode) override;
    com::HRESULT WriteStringRegistryBase(const char* name, const char* value, int32_t* RetCode) override;
    com::HRESULT ReadWordRegistryBase(const char* name, int32_t* value, int32_t* RetCode) override;
    com::HRESULT ReadStringRegistryBase(const char* name, int16_t* value, int32_t valueElements,
                                        int32_t* RetCode) override;
    com::HRESULT ResetDriver(const char* DriverName, const char* DriverFileName, int32_t* RetCode) override;
    com::HRESULT DriverIsRunning(const char* DriverName, const char* DriverFileName, int32_t* RetCode) override;
    com::HRESULT DeleteDriverKey(const char*, const char*, int32_t* RetCode) override;
    com::HRESULT ReadDpram(const char*, int32_t, int32_t, int16_t*, int32_t, int32_t* RetCode) override;
    com::HRESULT GetUserLangage(int32_t* RetCode) override;
    com::HRESULT IsMsjetInstalled(int32_t* RetCode) override;

    com::ULONG refs = 0;
    int32_t openCode = 0;  // what OpenRegistryBase answers
    std::set<std::string> failWrites;
    std::map<std::string, int32_t> words;
    std::map<std::string, std::string> texts;
    std::vector<std::string> written;  // value names in the order written
    bool open = false;
    int32_t language = 0x0409;
    int32_t resetCode = 0;
    int runningAfterCalls = 0;  // DriverIsRunning answers running from this call on; -1 never
    int runningCalls = 0;
    int resets = 0;
    std::vector<std::string> driverNames;
};

}  // namespace stationtest
