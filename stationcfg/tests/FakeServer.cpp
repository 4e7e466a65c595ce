/*
 * Answers the driver parameters interface from maps in memory, so that tests can steer each
 * outcome and inspect what was written. The calls succeed as COM calls and report their real
 * result through RetCode, where 0 mostly means success. Reads and writes of values work only
 * between a successful open and the close.
 */
#include "stationcfg/tests/FakeServer.h"

namespace stationtest {

using com::S_OK;

com::HRESULT FakeServer::QueryInterface(const com::IID& riid, void** out)
{
    if (riid == com::IUnknown::iid || riid == drvparams::IDrvregparam::iid) {
        *out = static_cast<drvparams::IDrvregparam*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return com::E_NOINTERFACE;
}

// A path other than "dfrrlk" answers 2 whatever openCode holds, and a nonzero answer leaves the
// key closed.
com::HRESULT FakeServer::OpenRegistryBase(const char* OpenPath, int16_t, int32_t* RetCode)
{
    *RetCode = std::string(OpenPath) == "dfrrlk" ? openCode : 2;
    open = *RetCode == 0;
    return S_OK;
}

com::HRESULT FakeServer::CloseRegistryBase(int32_t* RetCode)
{
    *RetCode = open ? 0 : 6;
    open = false;
    return S_OK;
}

com::HRESULT FakeServer::WriteWordRegistryBase(const char* name, int32_t value, int32_t* RetCode)
{
    *RetCode = 1;
    // A refused write leaves RetCode at 1 and is not recorded in written, so a test can count the
    // writes that got through.
    if (!open || failWrites.count(name)) return S_OK;
    words[name] = value;
    written.push_back(name);
    *RetCode = 0;
    return S_OK;
}

com::HRESULT FakeServer::WriteStringRegistryBase(const char* name, const char* value, int32_t* RetCode)
{
    *RetCode = 1;
    if (!open || failWrites.count(name)) return S_OK;
    texts[name] = value;
    written.push_back(name);
    *RetCode = 0;
    return S_OK;
}

com::HRESULT FakeServer::ReadWordRegistryBase(const char* name, int32_t* value, int32_t* RetCode)
{
    *RetCode = 1;
    if (open && words.count(name)) *value = words[name], *RetCode = 0;
    return S_OK;
}

com::HRESULT FakeServer::ReadStringRegistryBase(const char* name, int16_t* value, int32_t valueElements,
                                                int32_t* RetCode)
{
    *RetCode = 1;
    if (!open || !texts.count(name)) return S_OK;
    const std::string& t = texts[name];
    // Puts one byte of the text in the low half of each element and keeps the high half. The final
    // zero needs room too: a ten-character identifier takes 11 elements, and a shorter buffer gets
    // a cut text without a terminator.
    for (std::size_t i = 0; i <= t.size() && int32_t(i) < valueElements; ++i)
        value[i] = int16_t((value[i] & 0xFF00) | (i < t.size() ? uint8_t(t[i]) : 0));
    *RetCode = 0;
    return S_OK;
}

com::HRESULT FakeServer::ResetDriver(const char* DriverName, const char* DriverFileName, int32_t* RetCode)
{
    driverNames.push_back(std::string(DriverName) + "/" + DriverFileName);
    ++resets;
    *RetCode = resetCode;
    return S_OK;
}

com::HRESULT FakeServer::DriverIsRunning(const char* DriverName, const char* DriverFileName, int32_t* RetCode)
{
    driverNames.push_back(std::string(DriverName) + "/" + DriverFileName);
    // Counted before the comparison: with runningAfterCalls 5, calls 1 to 4 answer 1 and the fifth
    // answers 0.
    ++runningCalls;
    *RetCode = runningAfterCalls >= 0 && runningCalls >= runningAfterCalls ? 0 : 1;
    return S_OK;
}

com::HRESULT FakeServer::DeleteDriverKey(const char*, const char*, int32_t* RetCode)
{
    *RetCode = 0;
    return S_OK;
}

com::HRESULT FakeServer::ReadDpram(const char*, int32_t, int32_t, int16_t*, int32_t, int32_t* RetCode)
{
    *RetCode = 1;
    return S_OK;
}

com::HRESULT FakeServer::GetUserLangage(int32_t* RetCode)
{
    *RetCode = language;
    return S_OK;
}

com::HRESULT FakeServer::IsMsjetInstalled(int32_t* RetCode)
{
    *RetCode = 0;
    return S_OK;
}

}  // namespace stationtest
