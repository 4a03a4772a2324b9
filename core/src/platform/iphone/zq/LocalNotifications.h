// zq::LocalNotifications: scheduling local notifications so the icon badge counts the reminders piled up.
#pragma once

#include "zq/stdc/DateTime.h"
#include "zq/stdc/basic_string.h"

#include <cstdint>
#include <string>

namespace host::uikit {
struct LocalNotification;
}

// A delivered notification can only set the badge to the number stored in it, so every
// scheduled notification is renumbered whenever the set changes: in delivery order, each
// stores the current badge plus its own and all earlier increments.
//
// Schedule, Cancel and CancelAll edit a pending copy of the system's scheduled set; nothing
// reaches the system until Flush replaces the whole set. Every operation but OnReceived does
// nothing without an application. A recursive lock guards the pending copy.
namespace zq::LocalNotifications {

// User-information keys of every notification the engine schedules.
inline constexpr const char* kNameKey = "name";
inline constexpr const char* kBadgeIncrementKey = "badgeIncrement";

// Replaces any notification of the same name (at the next Flush). An empty sound name means
// the default sound; a non-empty action is shown without the action button's slide.
void Schedule(const quarrostl::string& name, const Quarro::StdC::DateTime& fireDate, const std::string& alertBody,
              const quarrostl::string& alertAction, const quarrostl::string& soundName, int badgeIncrement);
// Removes every pending notification of that name; without pending edits, only a name the
// system holds starts them.
void Cancel(const quarrostl::string& name);
void CancelAll();
// Cancels everything the system holds and schedules the pending set renumbered.
void Flush();
// Renumbers the scheduled set now, unless edits are pending (their Flush renumbers).
void UpdateBadgeCounters();
// Tells the platform delegates the notification's name, then renumbers.
void OnReceived(const host::uikit::LocalNotification& notification);

// Whether edits wait for a Flush (for tests).
bool HasPendingChanges();

} // namespace zq::LocalNotifications
