// mzregsvr: registers in-process servers in the user's registry file, as an installer does.
// Each module named on the command line is loaded and its DllRegisterServer called. Silent
// when all went well; a module that could not be registered is named on standard error with
// the reason, and the exit status is then 1.
//
//   mzregsvr module.so...
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/com/Server.h"
#include "platform/registry/Registry.h"

namespace {

// Registers one module; empty when it went well, else why not.
std::string registerModule(const char* name)
{
    // Registered under the path the module was really loaded from.
    char path[PATH_MAX];
    if (!::realpath(name, path)) return "no such module";
    void* module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        return why ? why : "it does not load";
    }
    auto entry = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    if (!entry) return "it has no DllRegisterServer";
    const com::HRESULT hr = entry();
    if (com::FAILED(hr)) {
        char code[32];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        return std::string("DllRegisterServer failed with ") + code;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mzregsvr module.so...\n");
        return 2;
    }
    // Without the registry file no module can register: said once, with the file's name.
    const std::shared_ptr<reg::Registry> registry = reg::Registry::standard();
    if (registry->status() != reg::ERROR_SUCCESS) {
        std::fprintf(stderr, "mzregsvr: the registry file %s cannot be opened: %s\n",
                     reg::Registry::defaultPath().c_str(), registry->lastError().c_str());
        return 1;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string why = registerModule(argv[i]);
        if (why.empty()) continue;
        std::fprintf(stderr, "mzregsvr: %s: %s\n", argv[i], why.c_str());
        status = 1;
    }
    return status;
}
