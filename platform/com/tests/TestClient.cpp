// Creates the tests' counter class through the registry and prints what it answers:
// "<HRESULT in hex> <total>".
#include <cstdio>

#include "platform/com/Server.h"
#include "platform/com/tests/TestInterface.h"

int main()
{
    comtest::ICounter* counter = nullptr;
    const com::HRESULT hr = com::CoCreateInstance(comtest::kCounterClsid, nullptr, com::CLSCTX_INPROC_SERVER,
                                                  comtest::ICounter::iid, reinterpret_cast<void**>(&counter));
    int total = -1;
    if (com::SUCCEEDED(hr)) {
        counter->Add(2, &total);
        counter->Add(3, &total);
        counter->Release();
    }
    std::printf("%08X %d\n", unsigned(hr), total);
    return com::SUCCEEDED(hr) ? 0 : 1;
}
