/*
 * Finds the serial ports below a device folder and gives those without a COM name one in the
 * registry table. fillComTable drives the work: it reads the entries present, walks the list from
 * serialDevices and writes one value for each device not held yet. Two paths count as one device
 * when realpath takes them to the same target, within a scan as well as against the table. Lookups
 * only open the key and come back empty when that fails, while filling creates it. The installed
 * table is a shared pointer behind a mutex.
 */
#include "platform/serial/ComPorts.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <mutex>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/registry/Registry.h"

namespace serial {

namespace {

std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    // A folder that can't be opened reads as an empty one, so a machine without serial/by-id
    // simply has no links. Names come in readdir order, which is unspecified, so callers sort
    // them.
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

// Names "<prefix><digits>" of dir, by number.
std::vector<std::string> numbered(const std::string& dir, std::string_view prefix)
{
    std::vector<std::pair<uint64_t, std::string>> found;
    for (std::string& n : namesIn(dir)) {
        if (n.size() <= prefix.size() || n.compare(0, prefix.size(), prefix) != 0) continue;
        const char* first = n.data() + prefix.size();
        const char* last = n.data() + n.size();
        uint64_t number = 0;
        auto [end, ec] = std::from_chars(first, last, number);
        // The digits must run to the end of the name: "ttyUSB1a" stops at the "a" and is dropped,
        // as is a number too big for 64 bits.
        if (ec != std::errc() || end != last) continue;
        found.emplace_back(number, std::move(n));
    }
    // Pairs compare by number first, so ttyUSB2 comes before ttyUSB10, which a plain string sort
    // would reverse.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& f : found) names.push_back(std::move(f.second));
    return names;
}

bool isCharDevice(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a by-id link is judged by the device it leads to.
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// What a path leads to; empty when it leads nowhere.
std::string resolved(const std::string& path)
{
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string textOf(const reg::Value& v)
{
    if (v.type != reg::REG_SZ && v.type != reg::REG_EXPAND_SZ) return {};
    std::string s(v.data.begin(), v.data.end());
    // Cuts at the first NUL, so a stored terminator doesn't end up in the path. Without one, find
    // gives npos and the whole text is kept.
    return s.substr(0, s.find('\0'));
}

std::vector<ComEntry> entriesOf(const reg::Key& k)
{
    std::vector<ComEntry> out;
    reg::Value v;
    // Values that are no text stay in the list with an empty device, so fillComTable still sees
    // their names as taken.
    for (uint32_t i = 0; k.enumValue(i, v) == reg::ERROR_SUCCESS; ++i) out.push_back({v.name, textOf(v)});
    return out;
}

std::mutex installedMutex;
std::shared_ptr<const reg::Registry> installed;

}  // namespace

// Widened before the addition: 4294967295 gives COM4294967296 instead of wrapping to COM0.
std::string comName(uint32_t portName) { return "COM" + std::to_string(uint64_t(portName) + 1); }

std::string deviceRoot()
{
    const char* r = std::getenv("MZ_DEV_ROOT");
    // A variable that is set but empty counts as unset. Trailing slashes then go, but a lone "/"
    // stays.
    std::string root = r && *r ? r : "/dev";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

bool answersAsSerialPort(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming the process's controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
    if (ok) {
        // The kernel makes ttyS nodes for every UART slot it could have; an empty slot answers
        // TIOCGSERIAL with PORT_UNKNOWN.
        serial_struct ss{};
        termios t{};
        if (::ioctl(fd, TIOCGSERIAL, &ss) == 0) ok = ss.type != PORT_UNKNOWN;
        else ok = ::tcgetattr(fd, &t) == 0;
    }
    ::close(fd);
    return ok;
}

std::vector<std::string> serialDevices(const std::string& root)
{
    std::vector<std::string> out;
    std::set<std::string> reached;
    // Keeps a path only if its target is new. With a by-id link to ttyUSB0 taken first, the later
    // ttyUSB0 resolves to the same target and is dropped. Dangling paths are dropped too.
    auto take = [&](const std::string& path) {
        const std::string target = resolved(path);
        if (!target.empty() && reached.insert(target).second) out.push_back(path);
    };
    const std::string byId = root + "/serial/by-id";
    std::vector<std::string> links = namesIn(byId);
    std::sort(links.begin(), links.end());
    for (const std::string& n : links)
        if (isCharDevice(byId + "/" + n)) take(byId + "/" + n);
    for (std::string_view prefix : {"ttyACM", "ttyUSB"})
        for (const std::string& n : numbered(root, prefix))
            if (isCharDevice(root + "/" + n)) take(root + "/" + n);
    for (const std::string& n : numbered(root, "ttyS"))
        if (answersAsSerialPort(root + "/" + n)) take(root + "/" + n);
    return out;
}

std::vector<ComEntry> readComTable(const reg::Registry& store)
{
    reg::Key k;
    if (store.openKey(reg::HKEY_LOCAL_MACHINE, kComTableKey, reg::KEY_READ, k) != reg::ERROR_SUCCESS) return {};
    return entriesOf(k);
}

std::string comDevice(const reg::Registry& store, std::string_view name)
{
    reg::Key k;
    std::string device;
    if (store.openKey(reg::HKEY_LOCAL_MACHINE, kComTableKey, reg::KEY_QUERY_VALUE, k) != reg::ERROR_SUCCESS ||
        k.queryString(name, device) != reg::ERROR_SUCCESS)
        return {};
    return device.substr(0, device.find('\0'));
}

bool fillComTable(const reg::Registry& store, const std::string& root, std::vector<ComEntry>* added, std::string* why)
{
    reg::Key k;
    reg::LONG rc = store.createKey(reg::HKEY_LOCAL_MACHINE, kComTableKey, reg::KEY_QUERY_VALUE | reg::KEY_SET_VALUE, k);
    if (rc != reg::ERROR_SUCCESS) {
        if (why) *why = "COM name table: cannot open the key (error " + std::to_string(rc) + ")";
        return false;
    }
    std::set<std::string> names;  // folded, as the store compares them
    std::set<std::string> held;   // paths of the entries and what they lead to now
    for (const ComEntry& e : entriesOf(k)) {
        names.insert(reg::foldName(e.name));
        if (e.device.empty()) continue;
        held.insert(e.device);
        // Holding the target as well stops a second name: an entry for a by-id link also covers
        // the ttyUSB node it leads to at present.
        if (std::string t = resolved(e.device); !t.empty()) held.insert(t);
    }
    // Never goes back, since each name below it is known to be taken. With COM1 and COM3 in the
    // table, two new devices get COM2 and COM4.
    uint64_t next = 1;
    for (const std::string& device : serialDevices(root)) {
        const std::string target = resolved(device);
        if (held.count(device) || (!target.empty() && held.count(target))) continue;
        std::string name;
        for (;; ++next) {
            name = "COM" + std::to_string(next);
            if (names.count(reg::foldName(name))) continue;
            // Another process may have made it since the table was read: never overwrite.
            if (k.queryValue(name, nullptr, nullptr, nullptr) == reg::ERROR_SUCCESS) {
                names.insert(reg::foldName(name));
                continue;
            }
            break;
        }
        rc = k.setString(name, device);
        if (rc != reg::ERROR_SUCCESS) {
            if (why) *why = "COM name table: cannot write " + name + " (error " + std::to_string(rc) + ")";
            // Entries written before the failure stay in the table and in *added.
            return false;
        }
        names.insert(reg::foldName(name));
        held.insert(device);
        if (!target.empty()) held.insert(target);
        if (added) added->push_back({name, device});
    }
    return true;
}

void useComTable(std::shared_ptr<const reg::Registry> store)
{
    std::lock_guard<std::mutex> g(installedMutex);
    installed = std::move(store);
}

std::shared_ptr<const reg::Registry> comTable()
{
    std::lock_guard<std::mutex> g(installedMutex);
    // Returns a copy of the pointer, so a caller's table stays alive even if useComTable replaces
    // it meanwhile.
    return installed;
}

}  // namespace serial
