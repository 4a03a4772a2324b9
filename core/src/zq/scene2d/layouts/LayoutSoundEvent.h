// zq::scene2d::layouts::GetLayoutSoundEvent: the event UI layouts raise with a sound event's name.
#pragma once

#include "zq/RefCounted.h"
#include "zq/future/Event.h"

namespace zq::scene2d::layouts {

using LayoutSoundEvent = thalo::EventBase<const char*>;

// Raised on the thread of the layout that asks for the sound (a button press, an animation
// clip's sound event). Process-wide; never null.
inline LayoutSoundEvent& GetLayoutSoundEvent()
{
    static const Ref<LayoutSoundEvent> event = MakeRef<LayoutSoundEvent>();
    return *event;
}

} // namespace zq::scene2d::layouts
