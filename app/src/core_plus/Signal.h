// Process-wide signals: subscriber lists of {function, user pointer} with registration handles.
#pragma once

#include <memory>

namespace Pallo {

class Signal;

// One subscription. The handle returned by Signal::Subscribe owns it; releasing the last
// reference unlinks it from its signal. Game thread only, like the signals themselves.
class SignalDelegate
{
public:
    using Function = void (*)(void* user);

    SignalDelegate(Function function, void* user, bool oneShot) : mpFunction(function), mpUser(user), mbOneShot(oneShot)
    {}
    ~SignalDelegate();
    SignalDelegate(const SignalDelegate&) = delete;
    SignalDelegate& operator=(const SignalDelegate&) = delete;

    bool IsLinked() const { return mpSignal != nullptr; }
    // Unlinks the node from its signal now; the handle stays valid and unlinked.
    void Unlink();

private:
    friend class Signal;

    Function mpFunction;
    void* mpUser;
    bool mbOneShot;
    unsigned mnSerial = 0; // order of subscription within its signal
    Signal* mpSignal = nullptr;
    SignalDelegate* mpPrevious = nullptr;
    SignalDelegate* mpNext = nullptr;
};

// A signal holds two lists: one-shot subscribers, unlinked after the dispatch that called
// them, and persistent ones, kept until their handle goes. New subscribers go to the head
// of their list, so the newest runs first. The dispatch keeps its cursor here and reads the
// next node before calling, so a subscriber may unlink itself (or any other) while called.
class Signal
{
public:
    Signal() = default;
    ~Signal();
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    std::shared_ptr<SignalDelegate> Subscribe(SignalDelegate::Function function, void* user, bool oneShot = false);
    // Calls the one-shot subscribers, then the persistent ones, then unlinks the one-shots.
    // A nested dispatch from inside a subscriber is ignored.
    void Dispatch();
    bool IsEmpty() const { return mpOneShots == nullptr && mpPersistent == nullptr; }

private:
    friend class SignalDelegate;

    void Remove(SignalDelegate* node);
    void RunList(SignalDelegate* head);

    SignalDelegate* mpOneShots = nullptr;
    SignalDelegate* mpPersistent = nullptr;
    SignalDelegate* mpCursor = nullptr; // next node the running dispatch will call
    bool mbDispatching = false;
    unsigned mnNextSerial = 0;
};

} // namespace Pallo
