// The global debug menu's life cycle; the menu holds no entries yet.
#pragma once

namespace zq::debug {

// Entries are added by later debug tools; start-up and shutdown only need it to exist.
class Menu
{
public:
    // Creates the global menu; does nothing when it exists. Main thread.
    static void Init();
    // Destroys the global menu; does nothing when there is none. Main thread.
    static void Shutdown();
    // The global menu, or null.
    static Menu* Get();
};

} // namespace zq::debug
