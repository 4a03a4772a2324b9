// Virtual and native path strings: joining, splitting and normalisation.
#pragma once

#include "zq/StringRange.h"

#include <cstdint>

namespace zq {

// Paths are bytes with '/' as the separator; only '/', '\\', '.' and '@' mean anything.
// A path starting with '@' is a native device path; every other path is virtual and is
// normalised before use. None of these functions fails: every input has a defined result,
// and each allocates at most its result.

// a + b with exactly one '/' at the seam: ("", "x") -> "/x", ("a", "") -> "a/", ("", "") -> "/".
String PathJoin(StringRange a, StringRange b);

// Canonical virtual path: backslashes become '/', "." segments go, ".." climbs a level and
// a relative path becomes absolute. "" and "/" give "". Native ('@') paths only get their
// backslashes turned. A result starting with ".." climbed above the root (see
// PathIsEscaping); nothing that reads files may use such a path.
String PathNormalize(StringRange path);

// The directory part: "/a/b" -> "/a", "/a" -> "/", "/a/" -> "/", "a" -> "", "a\\b" -> "a".
String PathGetDirectory(StringRange path);
// The text before the last '/' (a trailing '/' counts); "" when there is none or it is first.
String PathGetParentPath(StringRange path);
// The text after the last '/'; "" when there is no '/' or the path ends with one.
String PathGetFileName(StringRange path);
// The file name up to its first '.'; "" when the file name holds no '.'.
String PathGetBaseName(StringRange path);
// The path up to its last '.' (which may lie in a directory); the whole path without one.
String PathStripExtension(StringRange path);
// The text from the last '.' on, the '.' included; "" without one.
String PathGetExtension(StringRange path);
String PathToForwardSlashes(StringRange path);
bool IsNativePath(StringRange path);

// True when a normalised virtual path climbed above the root ("..", "../x").
bool PathIsEscaping(StringRange normalizedPath);

// The only way to turn a path that came from data (manifests, saves, server text, script
// arguments) into a virtual path. Refuses, returning false and leaving `out` empty:
//  - native paths ('@' first), which only engine code
//    may name;
//  - any ".." that would climb above the root at the point it appears, even when later
//    segments would come back down;
//  - embedded zero bytes, which would cut the path short at the C library.
// Otherwise stores PathNormalize(path), which always starts with '/' or is empty, and
// returns true. The file systems resolve such a path strictly below their mount's folder.
bool PathNormalizeUntrusted(StringRange path, String& out);

// Cursor over the segments of a path; a leading '/' is skipped. "/a//b" yields "a", "", "b";
// "a/" yields "a" only.
class PathSplitter
{
public:
    explicit PathSplitter(StringRange path)
        : mpBegin(path.mpBegin), mpEnd(path.mpEnd), mPosition(!path.empty() && path[0] == '/' ? 1 : 0)
    {}

    bool HasNext() const { return mPosition < static_cast<uint64_t>(mpEnd - mpBegin); }
    StringRange Next();

private:
    const char* mpBegin;
    const char* mpEnd;
    uint64_t mPosition;
};

} // namespace zq
