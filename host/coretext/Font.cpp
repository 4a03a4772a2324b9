// System fonts by name over fontconfig (which file) and FreeType (the face and its names).
#include "coretext/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <tuple>

namespace host::coretext {

namespace {

struct FaceLocation
{
    std::string mFile;
    int mIndex = 0;
};

std::optional<FaceLocation> LocationOf(FcPattern* pattern)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
        return std::nullopt;
    }
    int index = 0;
    if (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) != FcResultMatch) {
        index = 0;
    }
    return FaceLocation{reinterpret_cast<const char*>(file), index};
}

// The installed face whose `object` property (PostScript or full name) equals the name. Of
// several, the first by file and index, so the answer does not depend on the scan order.
std::optional<FaceLocation> FindExact(const char* object, const std::string& name)
{
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, object, nullptr);
    std::optional<FaceLocation> best;
    if (pattern && objects && FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(name.c_str()))) {
        if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
            for (int i = 0; i < set->nfont; ++i) {
                // Listing compares without case and blanks; a name must match exactly.
                FcChar8* value = nullptr;
                if (FcPatternGetString(set->fonts[i], object, 0, &value) != FcResultMatch ||
                    name != reinterpret_cast<const char*>(value)) {
                    continue;
                }
                std::optional<FaceLocation> found = LocationOf(set->fonts[i]);
                if (found && (!best || std::tie(found->mFile, found->mIndex) < std::tie(best->mFile, best->mIndex))) {
                    best = found;
                }
            }
            FcFontSetDestroy(set);
        }
    }
    if (objects) {
        FcObjectSetDestroy(objects);
    }
    if (pattern) {
        FcPatternDestroy(pattern);
    }
    return best;
}

// The face fontconfig chooses for the name as a family: its regular face, or the closest
// installed font when no family has that name.
std::optional<FaceLocation> FindClosest(const std::string& name)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) {
        return std::nullopt;
    }
    if (!name.empty()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    }
    std::optional<FaceLocation> found;
    if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            found = LocationOf(match);
            FcPatternDestroy(match);
        }
    }
    FcPatternDestroy(pattern);
    return found;
}

// One lock for fontconfig and FreeType. FreeType's library is not safe for concurrent face
// creation and disposal, and fontconfig's lazily made state races on first use; fonts are made
// seldom, so serialising both costs nothing.
std::mutex gLibraryMutex;
FT_Library gLibrary = nullptr;
bool gFontconfigStarted = false;

void StopFontconfig()
{
    std::lock_guard<std::mutex> lock(gLibraryMutex);
    // Frees the configuration and the caches fontconfig keeps for the process; fonts already
    // made keep working, they use FreeType only.
    FcFini();
    gFontconfigStarted = false;
}

// Called with the lock held.
void StartFontconfig()
{
    if (!gFontconfigStarted) {
        gFontconfigStarted = FcInit() == FcTrue;
        static const bool sRegistered = std::atexit(StopFontconfig) == 0;
        (void)sRegistered;
    }
}

FT_Library Library()
{
    if (gLibrary == nullptr && FT_Init_FreeType(&gLibrary) != 0) {
        gLibrary = nullptr;
    }
    return gLibrary;
}

} // namespace

std::shared_ptr<Font> Font::CreateWithName(std::string_view requested, double size)
{
    const std::string name(requested);
    std::lock_guard<std::mutex> lock(gLibraryMutex);
    StartFontconfig();
    std::optional<FaceLocation> location;
    if (!name.empty()) {
        location = FindExact(FC_POSTSCRIPT_NAME, name);
        if (!location) {
            location = FindExact(FC_FULLNAME, name);
        }
    }
    if (!location) {
        location = FindClosest(name);
    }
    if (!location) {
        return nullptr;
    }

    std::shared_ptr<Font> font(new Font());
    font->mRequestedName = name;
    font->mFilePath = location->mFile;
    font->mFaceIndex = location->mIndex;
    font->mSize = (std::isfinite(size) && size > 0.0) ? size : kDefaultSize;

    FT_Library library = Library();
    FT_Face face = nullptr;
    if (library == nullptr || FT_New_Face(library, font->mFilePath.c_str(), font->mFaceIndex, &face) != 0) {
        return nullptr;
    }
    font->mpFace = face;
    // Sizes beyond FreeType's range stay unset on the face; the font still reports its size.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(std::fmin(font->mSize, 16000.0) * 64.0)), 72, 72);
    if (const char* postScript = FT_Get_Postscript_Name(face)) {
        font->mPostScriptName = postScript;
    }
    if (face->family_name) {
        font->mFamilyName = face->family_name;
    }
    if (font->mPostScriptName.empty()) {
        // Faces without one get the family without blanks, the form PostScript names take.
        for (char c : font->mFamilyName) {
            if (c != ' ') {
                font->mPostScriptName += c;
            }
        }
    }
    return font;
}

Font::~Font()
{
    if (mpFace) {
        std::lock_guard<std::mutex> lock(gLibraryMutex);
        FT_Done_Face(mpFace);
    }
}

} // namespace host::coretext
