// The global debug menu's life cycle.
#include "zq/debug/Menu.h"

namespace zq::debug {

namespace {
// Main thread only, like the menu itself.
Menu* gpMenu = nullptr;
} // namespace

void Menu::Init()
{
    if (gpMenu == nullptr) {
        gpMenu = new Menu();
    }
}

void Menu::Shutdown()
{
    delete gpMenu;
    gpMenu = nullptr;
}

Menu* Menu::Get()
{
    return gpMenu;
}

} // namespace zq::debug
