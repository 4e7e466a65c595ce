// A server module with one class, registered under the tests' own class id.
#include "platform/com/Server.h"
#include "platform/com/tests/TestInterface.h"

using namespace com;

namespace {

Module g_module;

class Counter final : public comtest::ICounter {
public:
    explicit Counter(Module& m) : refs_(m) {}
    HRESULT QueryInterface(const IID& riid, void** out) override
    {
        if (!out) return E_POINTER;
        // Both ids yield the same ICounter pointer, so a caller sees one identity whichever of the
        // two interfaces it asks for.
        if (riid == IUnknown::iid || riid == comtest::ICounter::iid) {
            *out = static_cast<comtest::ICounter*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs_.add(); }
    ULONG Release() override
    {
        const ULONG left = refs_.release();
        // The count was kept in a local because the members are gone once the object deletes
        // itself; nothing after this line may touch them.
        if (left == 0) delete this;
        return left;
    }
    HRESULT Add(int step, int* total) override
    {
        // Checked before the addition, so a refused call leaves the total as it was. On a new
        // object, steps 2 and then 3 report 2 and then 5.
        if (!total) return E_POINTER;
        total_ += step;
        *total = total_;
        return S_OK;
    }

private:
    RefCount refs_;
    int total_ = 0;
};

// Registering and unregistering both take their record from here, so the two calls describe the
// class with the same ids.
ClassRegistration registration()
{
    ClassRegistration c;
    c.clsid = comtest::kCounterClsid;
    c.description = "Counter Class";
    c.progId = "ComTest.Counter.1";
    c.versionIndependentId = "ComTest.Counter";
    return c;
}

}  // namespace

extern "C" HRESULT DllGetClassObject(const CLSID& clsid, const IID& riid, void** out)
{
    return getClassObject<Counter>(g_module, clsid, comtest::kCounterClsid, riid, out);
}
extern "C" HRESULT DllCanUnloadNow() { return g_module.canUnloadNow(); }
extern "C" HRESULT DllRegisterServer()
{
    return registerClass(registration(), modulePath(reinterpret_cast<const void*>(&DllRegisterServer)));
}
extern "C" HRESULT DllUnregisterServer() { return unregisterClass(registration()); }
