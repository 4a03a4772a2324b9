// System fonts by name: what CTFontCreateWithName and CTFontCopyPostScriptName give, over fontconfig and FreeType.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct FT_FaceRec_;

namespace host::coretext {

// One face of an installed font file at a size in points (one point is one pixel). Immutable
// once made; shared between its owners as the platform's reference-counted fonts are.
class Font
{
public:
    // The size a font gets when asked for 0, a negative size or no number: the platform's
    // default of 12 points.
    static constexpr double kDefaultSize = 12.0;

    // CTFontCreateWithName. The name is looked up as a PostScript name ("DejaVuSans-Bold"), then
    // as a full name ("DejaVu Sans Bold"), then as a family ("DejaVu Sans"), which takes its
    // regular face; a name nothing matches gets the system's closest font, as the platform
    // substitutes one. Null only when no font is installed or the chosen file cannot be read.
    // Safe from any thread.
    static std::shared_ptr<Font> CreateWithName(std::string_view name, double size);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // CTFontCopyPostScriptName: the face's own PostScript name, whatever name found it.
    const std::string& GetPostScriptName() const { return mPostScriptName; }
    const std::string& GetFamilyName() const { return mFamilyName; }
    // CTFontGetSize.
    double GetSize() const { return mSize; }
    // The name this font was asked for.
    const std::string& GetRequestedName() const { return mRequestedName; }
    const std::string& GetFilePath() const { return mFilePath; }
    int GetFaceIndex() const { return mFaceIndex; }
    // The FreeType face, sized to GetSize. Used by one thread at a time.
    FT_FaceRec_* GetFace() const { return mpFace; }

private:
    Font() = default;

    std::string mRequestedName;
    std::string mPostScriptName;
    std::string mFamilyName;
    std::string mFilePath;
    int mFaceIndex = 0;
    double mSize = kDefaultSize;
    FT_FaceRec_* mpFace = nullptr;
};

} // namespace host::coretext
