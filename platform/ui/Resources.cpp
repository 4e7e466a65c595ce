/*
 * Keeps process-wide tables of menus, accelerators, toolbars, strings and bitmaps by id, filled by
 * the register functions and setString and read by the find functions and loadString. Registering
 * an id again replaces its entry.
 */
#include "platform/ui/Resources.h"

#include <map>

#include <QImage>

namespace {
// The map is built on first use, so registrations made by static initialisers in other files work
// in any order.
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
std::map<int, const ToolBarResource*>& toolbars()
{
    static std::map<int, const ToolBarResource*> t;
    return t;
}
std::map<UINT, QImage>& bitmaps()
{
    static std::map<UINT, QImage> b;
    return b;
}
}  // namespace

namespace ui {

// Only the pointer is kept, so the resource must outlive its use here.
void registerToolBar(const ToolBarResource* t) { toolbars()[t->id] = t; }

const ToolBarResource* findToolBar(int id)
{
    auto i = toolbars().find(id);
    return i == toolbars().end() ? nullptr : i->second;
}

void registerBitmap(UINT id, const QImage& image) { bitmaps()[id] = image; }

const QImage* findBitmap(UINT id)
{
    auto i = bitmaps().find(id);
    // Points into the map: adding other ids leaves it valid, but registering this id again changes
    // the image behind it.
    return i == bitmaps().end() ? nullptr : &i->second;
}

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
