#include "platform/ui/Resources.h"

#include <map>

namespace {
std::map<int, const MenuResource*>& menus()
{
    static std::map<int, const MenuResource*> m;
    return m;
}
std::map<int, const AccelTable*>& accels()
{
    static std::map<int, const AccelTable*> a;
    return a;
}
std::map<UINT, std::string>& strings()
{
    static std::map<UINT, std::string> s;
    return s;
}
}  // namespace

namespace ui {

void registerMenu(const MenuResource* m) { menus()[m->id] = m; }

const MenuResource* findMenu(int id)
{
    auto i = menus().find(id);
    return i == menus().end() ? nullptr : i->second;
}

void registerAccelerators(const AccelTable* t) { accels()[t->id] = t; }

const AccelTable* findAccelerators(int id)
{
    auto i = accels().find(id);
    return i == accels().end() ? nullptr : i->second;
}

void setString(UINT id, std::string utf8) { strings()[id] = std::move(utf8); }

std::string loadString(UINT id)
{
    auto i = strings().find(id);
    return i == strings().end() ? std::string() : i->second;
}

}  // namespace ui
