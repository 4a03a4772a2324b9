// zq::Settings: the persistent local settings of the engine and the game, one database rewritten after every change.
#pragma once

#include "zq/IFileSystem.h"
#include "zq/RefCounted.h"
#include "zq/StringRange.h"
#include "zq/serialization/Database.h"

// The settings database's root holds one child object per user, named by a short key
// ("general_user", "streaming", "imgui"). A user gets its object with GetObject, stores a
// value (Object::SetField and a storing conversion) and calls SaveDefault at once.
//
// The file is "var/settings.sb" under the documents folder, a plain "SBIN" image read and
// written through the platform's own file system. A rewrite goes to a temporary file that
// replaces the old one only once complete, so a process that dies mid-save leaves the
// previous settings. Loading never fails visibly: a missing, unreadable or damaged file
// gives an empty database and defaults everywhere, with the
// reason logged; a damaged file is first renamed aside (kCorruptSuffix). Main thread only; no lock.
namespace zq::Settings {

using Holder = Ref<serialization::Database>;

constexpr const char* kDefaultPath = "var/settings.sb";
// A settings file that fails to load is renamed to its path plus this (replacing an older one)
// before anything can overwrite it.
constexpr const char* kCorruptSuffix = ".corrupt";

// Where the documents folder is: start-up passes the platform's documents path before the
// first use. Until then (or with an empty path) nothing is read or written.
void SetDocumentsPath(StringRange path);
const String& GetDocumentsPath();

// The process-wide holder, loaded from kDefaultPath on first use.
Holder& GetDatabase();
// Drops the in-memory settings; the next GetDatabase loads the file again.
void Release();

// Fills an empty holder from the file at `relativePath` under the documents folder, or with
// an empty database; a holder that holds a database is left alone.
void Load(Holder& holder, StringRange relativePath);
void Load(IFileSystem& fileSystem, StringRange documentsPath, Holder& holder, StringRange relativePath);

// The root's child under `key`, created when missing; invalid for an empty holder.
serialization::Object GetObject(Holder& holder, StringRange key);

// Writes the holder's database, uncompressed, over the file at `relativePath` under the
// documents folder (creating missing folders). False, with the old file untouched, when
// there is nothing to write, the file cannot be opened or any byte fails to reach it.
bool Save(const Holder& holder, StringRange relativePath);
bool Save(IFileSystem& fileSystem, StringRange documentsPath, const Holder& holder, StringRange relativePath);
// Save of the process-wide holder to kDefaultPath.
bool SaveDefault();

// The debug GUI ties its windows' state to a settings object through this; nothing needs
// doing here.
void Attach(void* owner, const char* displayName, const serialization::Object& settings, const char* key);

} // namespace zq::Settings
