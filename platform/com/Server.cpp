/*
 * Finds the server of a class, has it make objects, and writes or removes the registry keys that
 * lead to it. CoCreateInstance goes through CoGetClassObject, which asks the class objects of this
 * process first and only then reads InprocServer32 from the registry, after checking who may write
 * the registry file. registerClass writes the key that CoGetClassObject reads; both build its name
 * with classKeyPath. The class table and the map of loaded libraries last as long as the process,
 * each behind its own mutex.
 */
#include "platform/com/Server.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/registry/Registry.h"

namespace com {

namespace {

using reg::ERROR_FILE_NOT_FOUND;
using reg::ERROR_SUCCESS;
using reg::HKEY_CLASSES_ROOT;

// The class keys name the code this process will run: a registry file that another user
// could have written is not trusted.
bool ownedAndClosed(const struct stat& st, bool folder)
{
    if (st.st_uid != ::getuid() && st.st_uid != 0) return false;
    // In a folder others may write (and that is not sticky) the file could be replaced.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (folder && (st.st_mode & S_ISVTX));
}

bool registryFileTrusted(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !ownedAndClosed(st, false)) return false;
    // The folder is cut from the path as text: "registry.db" gives ".", "/registry.db" gives "/",
    // and "/a/registry.db" gives "/a".
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ownedAndClosed(st, true);
}

// Libraries loaded once stay loaded: objects and factories they made may outlive any count.
void* loadLibrary(const std::string& path)
{
    static std::mutex lock;
    static std::map<std::string, void*> loaded;
    // Held across dlopen as well, so two threads asking for the same path load it once. A failed
    // load is not remembered, and the next call tries again.
    std::lock_guard<std::mutex> hold(lock);
    auto found = loaded.find(path);
    if (found != loaded.end()) return found->second;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) loaded.emplace(path, handle);
    return handle;
}

std::string classKeyPath(const CLSID& clsid) { return "CLSID\\" + StringFromGUID(clsid); }

// The object pointer carries the one reference that the table owns, from CoRegisterClassObject
// until CoRevokeClassObject.
struct ProcessClass {
    CLSID clsid;
    IUnknown* object;
};
// Guards both g_classes and g_nextCookie.
std::mutex g_classesLock;
std::map<uint32_t, ProcessClass> g_classes;
uint32_t g_nextCookie = 1;

// The process's class object for clsid with a reference added, or null.
IUnknown* processClass(const CLSID& clsid)
{
    std::lock_guard<std::mutex> hold(g_classesLock);
    for (auto& [cookie, entry] : g_classes)
        if (entry.clsid == clsid) {
            // Taken while the lock is held: otherwise a revocation on another thread could drop
            // the last reference before the caller has its own.
            entry.object->AddRef();
            return entry.object;
        }
    return nullptr;
}

}  // namespace

HRESULT CoRegisterClassObject(const CLSID& clsid, IUnknown* classObject, uint32_t* cookie)
{
    if (!classObject || !cookie) return E_INVALIDARG;
    classObject->AddRef();
    std::lock_guard<std::mutex> hold(g_classesLock);
    *cookie = g_nextCookie++;
    g_classes.emplace(*cookie, ProcessClass{clsid, classObject});
    return S_OK;
}

HRESULT CoRevokeClassObject(uint32_t cookie)
{
    IUnknown* object = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_classesLock);
        auto found = g_classes.find(cookie);
        if (found == g_classes.end()) return E_INVALIDARG;
        object = found->second.object;
        g_classes.erase(found);
    }
    // Released after the lock is gone, because the last Release runs the object's destructor, and
    // g_classesLock is not recursive should that code come back to this table.
    object->Release();
    return S_OK;
}

HRESULT CoGetClassObject(const CLSID& clsid, uint32_t context, const IID& riid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(context & CLSCTX_INPROC_SERVER)) return E_INVALIDARG;
    // A class found here settles the call, even when it refuses riid; the registry is not asked as
    // a second choice.
    if (IUnknown* own = processClass(clsid)) {
        const HRESULT hr = own->QueryInterface(riid, out);
        own->Release();
        return hr;
    }
    std::shared_ptr<reg::Registry> registry = reg::Registry::standard();
    if (!registry || registry->status() != ERROR_SUCCESS) return REGDB_E_READREGDB;
    // Comes before any class key is read, so no library path is taken from a file that fails the
    // check.
    if (!registryFileTrusted(registry->path())) return E_ACCESSDENIED;
    reg::Key server;
    if (registry->openKey(HKEY_CLASSES_ROOT, classKeyPath(clsid) + "\\InprocServer32", reg::KEY_READ, server) !=
        ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    std::string path;
    // A key with a missing or empty default value counts as not registered; the empty case must be
    // ruled out before path[0] is looked at.
    if (server.queryString("", path) != ERROR_SUCCESS || path.empty()) return REGDB_E_CLASSNOTREG;
    // A relative name would be looked up along the library path: only an absolute one loads.
    if (path[0] != '/') return CO_E_DLLNOTFOUND;
    void* library = loadLibrary(path);
    if (!library) return CO_E_DLLNOTFOUND;
    auto entry = reinterpret_cast<DllGetClassObjectFn>(::dlsym(library, "DllGetClassObject"));
    if (!entry) return CO_E_ERRORINDLL;
    return entry(clsid, riid, out);
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& riid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, IClassFactory::iid, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    // Covers a server that reports success yet leaves the pointer null.
    if (!factory) return CO_E_ERRORINDLL;
    hr = factory->CreateInstance(outer, riid, out);
    // The new object holds its own reference, so the factory can go whether or not creation
    // succeeded.
    factory->Release();
    return hr;
}

std::string modulePath(const void* address)
{
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
    char resolved[PATH_MAX];
    // The loader may report the name as it was given, relative or through a link; realpath makes
    // it absolute, as CoGetClassObject demands of a registered path.
    if (!::realpath(info.dli_fname, resolved)) return {};
    return resolved;
}

namespace {

// Writes key (created when missing) with its default value; the registry's result.
reg::LONG writeKey(const reg::Registry& r, const std::string& path, const std::string* defaultValue,
                   reg::Key* keep = nullptr)
{
    reg::Key key;
    reg::LONG rc = r.createKey(HKEY_CLASSES_ROOT, path, reg::KEY_ALL_ACCESS, key);
    if (rc != ERROR_SUCCESS) return rc;
    // A null defaultValue creates the key and leaves its default value unset, as for Programmable.
    if (defaultValue && (rc = key.setString("", *defaultValue)) != ERROR_SUCCESS) return rc;
    // Handed over only when everything before succeeded, so the caller can go on to write further
    // values into the open key.
    if (keep) *keep = std::move(key);
    return ERROR_SUCCESS;
}

HRESULT registryFailure(reg::LONG rc) { return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc); }

}  // namespace

HRESULT registerClass(const ClassRegistration& c, const std::string& path)
{
    std::shared_ptr<reg::Registry> registry = reg::Registry::standard();
    if (!registry) return REGDB_E_WRITEREGDB;
    if (registry->status() != ERROR_SUCCESS) return registryFailure(registry->status());
    const reg::Registry& r = *registry;
    const std::string clsidText = StringFromGUID(c.clsid);
    reg::LONG rc = ERROR_SUCCESS;
    // Keeps the first failure and tells whether all is well so far. Its argument is evaluated
    // before the call, so a later write is still attempted after a failure unless && or an if
    // stands before it.
    auto step = [&rc](reg::LONG result) {
        if (rc == ERROR_SUCCESS) rc = result;
        return rc == ERROR_SUCCESS;
    };
    if (!c.progId.empty()) {
        step(writeKey(r, c.progId, &c.description)) && step(writeKey(r, c.progId + "\\CLSID", &clsidText));
    }
    if (!c.versionIndependentId.empty()) {
        step(writeKey(r, c.versionIndependentId, &c.description)) &&
            step(writeKey(r, c.versionIndependentId + "\\CurVer", &c.progId));
        if (c.clsidUnderVersionIndependent) step(writeKey(r, c.versionIndependentId + "\\CLSID", &clsidText));
    }
    const std::string classKey = classKeyPath(c.clsid);
    if (rc == ERROR_SUCCESS) {
        // Subkeys left by an earlier registration would otherwise survive beside the new ones. On
        // a first registration there is nothing to delete, which is no failure. After an earlier
        // failure the old tree is not deleted.
        const reg::LONG removed = r.deleteTree(HKEY_CLASSES_ROOT, classKey);
        if (removed != ERROR_FILE_NOT_FOUND) step(removed);
    }
    step(writeKey(r, classKey, &c.description));
    if (c.progIdUnderClsid) {
        if (!c.progId.empty()) step(writeKey(r, classKey + "\\ProgID", &c.progId));
        if (!c.versionIndependentId.empty())
            step(writeKey(r, classKey + "\\VersionIndependentProgID", &c.versionIndependentId));
    }
    step(writeKey(r, classKey + "\\Programmable", nullptr));
    reg::Key server;
    // ThreadingModel is a named value of InprocServer32 and not a subkey, which is why writeKey
    // hands the open key back here.
    if (step(writeKey(r, classKey + "\\InprocServer32", &path, &server)) && !c.threadingModel.empty())
        step(server.setString("ThreadingModel", c.threadingModel));
    for (const auto& [name, value] : c.extraSubkeys) step(writeKey(r, classKey + "\\" + name, &value));
    return registryFailure(rc);
}

HRESULT unregisterClass(const ClassRegistration& c)
{
    std::shared_ptr<reg::Registry> registry = reg::Registry::standard();
    if (!registry) return REGDB_E_WRITEREGDB;
    if (registry->status() != ERROR_SUCCESS) return registryFailure(registry->status());
    reg::LONG rc = ERROR_SUCCESS;
    // Each key is tried even when an earlier one failed, and the first real failure is kept for
    // the result. An empty path means the class has no such key.
    auto remove = [&](const std::string& path) {
        if (path.empty()) return;
        const reg::LONG removed = registry->deleteTree(HKEY_CLASSES_ROOT, path);
        if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND && rc == ERROR_SUCCESS) rc = removed;
    };
    remove(c.progId);
    remove(c.versionIndependentId);
    remove(classKeyPath(c.clsid));
    return registryFailure(rc);
}

}  // namespace com
