// Reading property lists in their XML form: a small recursive-descent reader over the plist element set.
#include "foundation/PropertyList.h"

#include "foundation/Folders.h"
#include "foundation/String.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace host::foundation {

namespace {

constexpr int kMaxDepth = 512;

struct Tag
{
    std::string name;
    bool closing = false;     // </name>
    bool selfClosing = false; // <name/>
};

class Reader
{
public:
    explicit Reader(std::string_view text) : mText(text) {}

    bool ParseDocument(Value* out)
    {
        if (mText.substr(0, 3) == "\xEF\xBB\xBF") {
            mPos = 3;
        }
        if (!SkipMisc()) {
            return false;
        }
        Tag tag;
        if (!ReadTag(&tag)) {
            return false;
        }
        Value root;
        if (tag.name == "plist" && !tag.closing) {
            if (tag.selfClosing) {
                return Fail("empty <plist>");
            }
            if (!SkipMisc()) {
                return false;
            }
            Tag inner;
            if (!ReadTag(&inner) || !ParseValue(inner, &root, 0) || !SkipMisc() || !ExpectClose("plist")) {
                return false;
            }
        } else if (!ParseValue(tag, &root, 0)) {
            return false;
        }
        if (!SkipMisc()) {
            return false;
        }
        if (mPos != mText.size()) {
            return Fail("content after the root element");
        }
        *out = std::move(root);
        return true;
    }

    const std::string& GetError() const { return mError; }

private:
    bool Fail(const std::string& message)
    {
        if (mError.empty()) {
            size_t line = 1;
            for (size_t i = 0; i < mPos && i < mText.size(); ++i) {
                line += mText[i] == '\n';
            }
            // Messages quote names and numbers from the document.
            mError = "line " + std::to_string(line) + ": " + ToPrintable(message);
        }
        return false;
    }

    bool StartsWith(std::string_view prefix) const { return mText.substr(mPos, prefix.size()) == prefix; }

    void SkipSpace()
    {
        while (mPos < mText.size() &&
               (mText[mPos] == ' ' || mText[mPos] == '\t' || mText[mPos] == '\n' || mText[mPos] == '\r')) {
            ++mPos;
        }
    }

    bool SkipPast(std::string_view terminator, const char* what)
    {
        size_t end = mText.find(terminator, mPos);
        if (end == std::string_view::npos) {
            return Fail(std::string("unterminated ") + what);
        }
        mPos = end + terminator.size();
        return true;
    }

    // White space, comments, processing instructions and the document type between elements.
    bool SkipMisc()
    {
        for (;;) {
            SkipSpace();
            if (StartsWith("<!--")) {
                if (!SkipPast("-->", "comment")) {
                    return false;
                }
            } else if (StartsWith("<?")) {
                if (!SkipPast("?>", "processing instruction")) {
                    return false;
                }
            } else if (StartsWith("<!DOCTYPE")) {
                // Plist document types carry no internal subset; a '[' would start one.
                size_t end = mText.find_first_of("[>", mPos);
                if (end == std::string_view::npos || mText[end] == '[') {
                    return Fail("unsupported document type");
                }
                mPos = end + 1;
            } else {
                return true;
            }
        }
    }

    bool ReadTag(Tag* tag)
    {
        if (mPos >= mText.size() || mText[mPos] != '<') {
            return Fail("expected an element");
        }
        ++mPos;
        *tag = Tag{};
        if (mPos < mText.size() && mText[mPos] == '/') {
            tag->closing = true;
            ++mPos;
        }
        size_t start = mPos;
        while (mPos < mText.size() && (std::isalnum(static_cast<unsigned char>(mText[mPos])) || mText[mPos] == '_' ||
                                       mText[mPos] == '-' || mText[mPos] == ':' || mText[mPos] == '.')) {
            ++mPos;
        }
        tag->name = std::string(mText.substr(start, mPos - start));
        if (tag->name.empty()) {
            return Fail("element without a name");
        }
        // Attributes are skipped; quoted values may hold '>'.
        char quote = 0;
        for (; mPos < mText.size(); ++mPos) {
            char c = mText[mPos];
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                tag->selfClosing = mPos > start && mText[mPos - 1] == '/';
                ++mPos;
                if (tag->closing && tag->selfClosing) {
                    return Fail("malformed closing tag </" + tag->name + ">");
                }
                return true;
            }
        }
        return Fail("unterminated tag <" + tag->name + ">");
    }

    bool ExpectClose(const std::string& name)
    {
        Tag tag;
        if (!ReadTag(&tag)) {
            return false;
        }
        if (!tag.closing || tag.name != name) {
            return Fail("expected </" + name + ">, found <" + std::string(tag.closing ? "/" : "") + tag.name + ">");
        }
        return true;
    }

    static void AppendUtf8(std::string* out, uint32_t cp)
    {
        if (cp < 0x80) {
            out->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    bool DecodeEntity(std::string* out)
    {
        size_t end = mText.find(';', mPos);
        if (end == std::string_view::npos || end - mPos > 12) {
            return Fail("unterminated character reference");
        }
        std::string_view name = mText.substr(mPos + 1, end - mPos - 1);
        if (name == "lt") {
            out->push_back('<');
        } else if (name == "gt") {
            out->push_back('>');
        } else if (name == "amp") {
            out->push_back('&');
        } else if (name == "quot") {
            out->push_back('"');
        } else if (name == "apos") {
            out->push_back('\'');
        } else if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x';
            std::string digits(name.substr(hex ? 2 : 1));
            char* stop = nullptr;
            errno = 0;
            unsigned long cp = digits.empty() ? 0 : std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            if (digits.empty() || *stop != '\0' || errno != 0 || cp == 0 || cp > 0x10FFFF ||
                (cp >= 0xD800 && cp <= 0xDFFF) || !std::isxdigit(static_cast<unsigned char>(digits[0]))) {
                return Fail("bad character reference &" + std::string(name) + ";");
            }
            AppendUtf8(out, static_cast<uint32_t>(cp));
        } else {
            return Fail("unknown entity &" + std::string(name) + ";");
        }
        mPos = end + 1;
        return true;
    }

    // Character data up to the element's closing tag (comments and CDATA sections allowed).
    bool ReadText(const std::string& name, std::string* out)
    {
        for (;;) {
            if (mPos >= mText.size()) {
                return Fail("unterminated <" + name + ">");
            }
            char c = mText[mPos];
            if (c == '&') {
                if (!DecodeEntity(out)) {
                    return false;
                }
            } else if (c == '<') {
                if (StartsWith("<![CDATA[")) {
                    size_t end = mText.find("]]>", mPos);
                    if (end == std::string_view::npos) {
                        return Fail("unterminated CDATA section");
                    }
                    out->append(mText.substr(mPos + 9, end - mPos - 9));
                    mPos = end + 3;
                } else if (StartsWith("<!--")) {
                    if (!SkipPast("-->", "comment")) {
                        return false;
                    }
                } else {
                    return ExpectClose(name);
                }
            } else {
                out->push_back(c);
                ++mPos;
            }
        }
    }

    static std::string_view Trim(std::string_view text)
    {
        size_t begin = text.find_first_not_of(" \t\r\n");
        if (begin == std::string_view::npos) {
            return {};
        }
        size_t end = text.find_last_not_of(" \t\r\n");
        return text.substr(begin, end - begin + 1);
    }

    static std::optional<std::string> DecodeBase64(std::string_view text)
    {
        std::string out;
        uint32_t bits = 0;
        int count = 0;
        int padding = 0;
        for (char c : text) {
            int v;
            if (c >= 'A' && c <= 'Z') {
                v = c - 'A';
            } else if (c >= 'a' && c <= 'z') {
                v = c - 'a' + 26;
            } else if (c >= '0' && c <= '9') {
                v = c - '0' + 52;
            } else if (c == '+') {
                v = 62;
            } else if (c == '/') {
                v = 63;
            } else if (c == '=') {
                ++padding;
                continue;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                continue;
            } else {
                return std::nullopt;
            }
            if (padding) {
                return std::nullopt; // data after padding
            }
            bits = (bits << 6) | static_cast<uint32_t>(v);
            if (++count == 4) {
                out.push_back(static_cast<char>(bits >> 16));
                out.push_back(static_cast<char>(bits >> 8));
                out.push_back(static_cast<char>(bits));
                bits = 0;
                count = 0;
            }
        }
        if (count == 1 || padding > 2) {
            return std::nullopt;
        }
        if (count == 2) {
            out.push_back(static_cast<char>(bits >> 4));
        } else if (count == 3) {
            out.push_back(static_cast<char>(bits >> 10));
            out.push_back(static_cast<char>(bits >> 2));
        }
        return out;
    }

    bool ParseValue(const Tag& tag, Value* out, int depth)
    {
        if (tag.closing) {
            return Fail("unexpected </" + tag.name + ">");
        }
        if (depth > kMaxDepth) {
            return Fail("nesting deeper than " + std::to_string(kMaxDepth));
        }
        if (tag.name == "true" || tag.name == "false") {
            if (!tag.selfClosing && !ExpectClose(tag.name)) {
                return false;
            }
            *out = Value(tag.name == "true");
            return true;
        }
        if (tag.name == "dict") {
            return ParseDict(tag, out, depth);
        }
        if (tag.name == "array") {
            return ParseArray(tag, out, depth);
        }
        std::string text;
        if (!tag.selfClosing && !ReadText(tag.name, &text)) {
            return false;
        }
        if (tag.name == "string" || tag.name == "date") {
            *out = Value(std::move(text));
        } else if (tag.name == "integer") {
            std::string number(Trim(text));
            bool negative = !number.empty() && number[0] == '-';
            size_t digits = (!number.empty() && (number[0] == '-' || number[0] == '+')) ? 1 : 0;
            bool hex = number.compare(digits, 2, "0x") == 0 || number.compare(digits, 2, "0X") == 0;
            std::string body = number.substr(digits + (hex ? 2 : 0));
            if (body.empty() ||
                body.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos) {
                return Fail("bad integer \"" + number + "\"");
            }
            errno = 0;
            unsigned long long magnitude = std::strtoull(body.c_str(), nullptr, hex ? 16 : 10);
            const unsigned long long limit = negative ? (1ull << 63) : static_cast<unsigned long long>(INT64_MAX);
            if (errno == ERANGE || magnitude > limit) {
                return Fail("integer out of range \"" + number + "\"");
            }
            int64_t value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
            *out = Value(value);
        } else if (tag.name == "real") {
            std::string number(Trim(text));
            char* stop = nullptr;
            double value = number.empty() ? 0.0 : std::strtod(number.c_str(), &stop);
            if (number.empty() || *stop != '\0') {
                return Fail("bad real \"" + number + "\"");
            }
            *out = Value(value);
        } else if (tag.name == "data") {
            std::optional<std::string> bytes = DecodeBase64(text);
            if (!bytes) {
                return Fail("bad base64 in <data>");
            }
            *out = Value(std::move(*bytes));
        } else {
            return Fail("unknown element <" + tag.name + ">");
        }
        return true;
    }

    bool ParseDict(const Tag& tag, Value* out, int depth)
    {
        Dictionary dict;
        if (!tag.selfClosing) {
            for (;;) {
                if (!SkipMisc()) {
                    return false;
                }
                Tag keyTag;
                if (!ReadTag(&keyTag)) {
                    return false;
                }
                if (keyTag.closing && keyTag.name == "dict") {
                    break;
                }
                if (keyTag.closing || keyTag.name != "key") {
                    return Fail("expected <key> in <dict>, found <" + keyTag.name + ">");
                }
                std::string key;
                if (!keyTag.selfClosing && !ReadText("key", &key)) {
                    return false;
                }
                if (!SkipMisc()) {
                    return false;
                }
                Tag valueTag;
                if (!ReadTag(&valueTag)) {
                    return false;
                }
                Value value;
                if (!ParseValue(valueTag, &value, depth + 1)) {
                    return false;
                }
                dict.Set(std::move(key), std::move(value));
            }
        }
        *out = Value(std::move(dict));
        return true;
    }

    bool ParseArray(const Tag& tag, Value* out, int depth)
    {
        Array array;
        if (!tag.selfClosing) {
            for (;;) {
                if (!SkipMisc()) {
                    return false;
                }
                Tag itemTag;
                if (!ReadTag(&itemTag)) {
                    return false;
                }
                if (itemTag.closing && itemTag.name == "array") {
                    break;
                }
                Value item;
                if (!ParseValue(itemTag, &item, depth + 1)) {
                    return false;
                }
                array.push_back(std::move(item));
            }
        }
        *out = Value(std::move(array));
        return true;
    }

    std::string_view mText;
    size_t mPos = 0;
    std::string mError;
};

} // namespace

bool ParsePropertyList(std::string_view text, Value* out, std::string* error)
{
    Reader reader(text);
    Value value;
    if (!reader.ParseDocument(&value)) {
        if (error) {
            *error = reader.GetError();
        }
        return false;
    }
    *out = std::move(value);
    return true;
}

bool ReadPropertyListFile(const std::string& path, Value* out, std::string* error)
{
    std::string text;
    std::string reason;
    if (!ReadFile(path, &text, &reason, kMaxOptionFileBytes)) {
        if (error) {
            *error = reason;
        }
        return false;
    }
    if (text.compare(0, 6, "bplist") == 0) {
        if (error) {
            *error = ToPrintable(path) + ": binary property lists are not supported (convert to XML)";
        }
        return false;
    }
    if (!ParsePropertyList(text, out, &reason)) {
        if (error) {
            *error = ToPrintable(path) + ": " + reason;
        }
        return false;
    }
    return true;
}

} // namespace host::foundation
