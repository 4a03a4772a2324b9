// Path joining, splitting and normalisation over plain byte strings.
#include "zq/Path.h"

#include <algorithm>

namespace zq {

namespace {

// Index of the last `c` in [0, size), or npos.
size_t FindLast(StringRange s, char c)
{
    for (size_t i = s.size(); i > 0; --i) {
        if (s[i - 1] == c) {
            return i - 1;
        }
    }
    return String::npos;
}

size_t FindFirst(StringRange s, char c, size_t from = 0)
{
    for (size_t i = from; i < s.size(); ++i) {
        if (s[i] == c) {
            return i;
        }
    }
    return String::npos;
}

String Slice(StringRange s, size_t from, size_t to)
{
    return String(s.mpBegin + from, to - from);
}

bool IsDotDot(StringRange s)
{
    return s.size() == 2 && s[0] == '.' && s[1] == '.';
}

bool IsDot(StringRange s)
{
    return s.size() == 1 && s[0] == '.';
}

} // namespace

String PathJoin(StringRange a, StringRange b)
{
    const bool aSlash = !a.empty() && a[a.size() - 1] == '/';
    const bool bSlash = !b.empty() && b[0] == '/';
    String result;
    result.reserve(a.size() + b.size() + 1);
    result.append(a.mpBegin, a.size());
    if (!aSlash && !bSlash) {
        result.push_back('/');
    } else if (aSlash && bSlash) {
        result.pop_back();
    }
    result.append(b.mpBegin, b.size());
    return result;
}

String PathToForwardSlashes(StringRange path)
{
    String result(path.mpBegin, path.size());
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

bool IsNativePath(StringRange path)
{
    return !path.empty() && path[0] == '@';
}

String PathNormalize(StringRange path)
{
    String copy = PathToForwardSlashes(path);
    if (IsNativePath(copy)) {
        return copy;
    }
    const size_t lead = !copy.empty() && copy[0] == '/' ? 1 : 0;
    if (copy.size() <= lead) {
        return String();
    }

    String accumulator;
    // The splitter starts past a leading '/', as the walk must.
    PathSplitter splitter(copy);
    while (splitter.HasNext()) {
        const StringRange segment = splitter.Next();
        // An empty segment (two slashes in a row, a trailing slash) adds nothing: joining it
        // would leave a trailing '/', so "/a//" and "/a/" would name one folder two ways.
        if (IsDotDot(segment)) {
            accumulator = accumulator.empty() ? String("..") : PathGetDirectory(accumulator);
        } else if (!segment.empty() && !IsDot(segment)) {
            accumulator = PathJoin(accumulator, segment);
        }
    }

    if (accumulator.empty() || accumulator[0] == '.' || accumulator[0] == '/') {
        return accumulator;
    }
    return "/" + accumulator;
}

String PathGetDirectory(StringRange path)
{
    if (path.size() == 1 && path[0] == '/') {
        return String("/");
    }
    StringRange view = path;
    if (!view.empty() && view[view.size() - 1] == '/') {
        view.mpEnd--;
    }
    size_t separator = FindLast(view, '/');
    if (separator == String::npos) {
        separator = FindLast(view, '\\');
    }
    if (separator == String::npos) {
        return String();
    }
    if (separator == 0) {
        return String("/");
    }
    return Slice(view, 0, separator);
}

String PathGetParentPath(StringRange path)
{
    const size_t separator = FindLast(path, '/');
    if (separator == String::npos || separator == 0) {
        return String();
    }
    return Slice(path, 0, separator);
}

String PathGetFileName(StringRange path)
{
    const size_t separator = FindLast(path, '/');
    if (separator == String::npos) {
        return String();
    }
    return Slice(path, separator + 1, path.size());
}

String PathGetBaseName(StringRange path)
{
    const size_t separator = FindLast(path, '/');
    const StringRange name(separator == String::npos ? path.mpBegin : path.mpBegin + separator + 1, path.mpEnd);
    const size_t dot = FindFirst(name, '.');
    if (dot == String::npos) {
        return String();
    }
    return Slice(name, 0, dot);
}

String PathStripExtension(StringRange path)
{
    const size_t dot = FindLast(path, '.');
    return Slice(path, 0, dot == String::npos ? path.size() : dot);
}

String PathGetExtension(StringRange path)
{
    const size_t dot = FindLast(path, '.');
    if (dot == String::npos) {
        return String();
    }
    return Slice(path, dot, path.size());
}

bool PathIsEscaping(StringRange normalizedPath)
{
    return normalizedPath.size() >= 2 && normalizedPath[0] == '.' && normalizedPath[1] == '.' &&
           (normalizedPath.size() == 2 || normalizedPath[2] == '/');
}

bool PathNormalizeUntrusted(StringRange path, String& out)
{
    out.clear();
    if (IsNativePath(path) || FindFirst(path, '\0') != String::npos) {
        return false;
    }
    // Track the depth segment by segment: PathNormalize clamps some climbs at the root and
    // keeps others, and data must not rely on either.
    const String forward = PathToForwardSlashes(path);
    int64_t depth = 0;
    PathSplitter splitter(forward);
    while (splitter.HasNext()) {
        const StringRange segment = splitter.Next();
        if (IsDotDot(segment)) {
            if (--depth < 0) {
                return false;
            }
        } else if (!segment.empty() && !IsDot(segment)) {
            ++depth;
        }
    }
    String normalized = PathNormalize(forward);
    if (PathIsEscaping(normalized) || (!normalized.empty() && normalized[0] != '/')) {
        return false;
    }
    out = std::move(normalized);
    return true;
}

StringRange PathSplitter::Next()
{
    const StringRange rest(mpBegin, mpEnd);
    const size_t start = static_cast<size_t>(mPosition);
    size_t stop = FindFirst(rest, '/', start);
    if (stop == String::npos) {
        stop = rest.size();
    }
    mPosition = stop + 1;
    return StringRange(mpBegin + start, mpBegin + stop);
}

} // namespace zq
