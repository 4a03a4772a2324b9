// The general pasteboard over SDL's clipboard, or memory when there is no display.
#include "uikit/Pasteboard.h"

#include "uikit/Application.h"
#include "uikit/Video.h"

#include <SDL.h>

namespace host::uikit {

namespace {

bool UseSDLClipboard()
{
    Application* app = Application::Shared();
    return IsVideoStarted() && !IsHeadlessVideo() && app && app->GetMainRunLoop().IsMainThread();
}

} // namespace

Pasteboard& Pasteboard::General()
{
    static Pasteboard general;
    return general;
}

void Pasteboard::SetString(const std::string& text)
{
    {
        std::lock_guard lock(mLock);
        mText = text;
    }
    if (UseSDLClipboard()) {
        SDL_SetClipboardText(text.c_str());
    }
}

std::string Pasteboard::GetString() const
{
    if (UseSDLClipboard() && SDL_HasClipboardText()) {
        char* text = SDL_GetClipboardText();
        std::string result = text ? text : "";
        SDL_free(text);
        return result;
    }
    std::lock_guard lock(mLock);
    return mText;
}

} // namespace host::uikit
