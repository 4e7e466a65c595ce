// VYREDriverRegister: driver value ids turned into reads and writes of the maker key's values
// for the driver selected last (a driver's service name, or the driver itself).
#pragma once

#include <string>

#include "drvmanager/VyreInterfaces.h"

namespace vyre {

// The value name of an id of the catalogue, or null for an id it does not hold.
const char* findValueName(uint16_t id);
// The key path of an id below HKEY_LOCAL_MACHINE for that service; empty when refused (no key
// bits, or a service key without a service).
std::string buildKeyPath(uint16_t id, const std::string& service);

class VYREDriverRegister final : public IVYREDriverRegister {
public:
    explicit VYREDriverRegister(com::Module& module) : refs_(module) {}

    HRESULT QueryInterface(const com::IID& riid, void** out) override;
    ULONG AddRef() override { return refs_.add(); }
    ULONG Release() override;

    // Every refusal is E_INVALIDARG. The stored type must be the id's type.
    HRESULT GetDWORDValue(uint16_t keyId, ULONG* value) override;
    HRESULT SetDWORDValue(uint16_t keyId, ULONG value) override;
    // A length of 0 or less writes nothing and fails; the text is cut to length - 1 bytes.
    HRESULT GetStringValue(uint16_t keyId, char* buffer, int bufferLength) override;
    HRESULT SetStringValue(uint16_t keyId, const char* value) override;
    HRESULT SetCurrentDriver(IVYREDriver* driver) override;
    HRESULT SetServiceName(const char* serviceName) override;

private:
    ~VYREDriverRegister() override;
    std::string currentServiceName() const;
    // The key path and value name of id, or false.
    bool locate(uint16_t id, std::string* path, const char** name) const;

    com::RefCount refs_;
    IVYREDriver* driver_ = nullptr;
    std::string service_;
    bool explicitName_ = false;
};

}  // namespace vyre
