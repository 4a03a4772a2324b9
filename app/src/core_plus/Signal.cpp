// Subscriber lists of the game's process-wide signals.
#include "core_plus/Signal.h"

namespace Pallo {

SignalDelegate::~SignalDelegate()
{
    Unlink();
}

void SignalDelegate::Unlink()
{
    if (mpSignal) {
        mpSignal->Remove(this);
    }
}

Signal::~Signal()
{
    for (SignalDelegate* head : {mpOneShots, mpPersistent}) {
        while (head) {
            SignalDelegate* next = head->mpNext;
            head->mpSignal = nullptr;
            head->mpPrevious = head->mpNext = nullptr;
            head = next;
        }
    }
}

std::shared_ptr<SignalDelegate> Signal::Subscribe(SignalDelegate::Function function, void* user, bool oneShot)
{
    auto node = std::make_shared<SignalDelegate>(function, user, oneShot);
    SignalDelegate*& head = oneShot ? mpOneShots : mpPersistent;
    node->mpSignal = this;
    node->mnSerial = mnNextSerial++;
    node->mpNext = head;
    if (head) {
        head->mpPrevious = node.get();
    }
    head = node.get();
    return node;
}

void Signal::Remove(SignalDelegate* node)
{
    if (mpCursor == node) {
        mpCursor = node->mpNext;
    }
    SignalDelegate*& head = node->mbOneShot ? mpOneShots : mpPersistent;
    if (node->mpPrevious) {
        node->mpPrevious->mpNext = node->mpNext;
    } else {
        head = node->mpNext;
    }
    if (node->mpNext) {
        node->mpNext->mpPrevious = node->mpPrevious;
    }
    node->mpPrevious = node->mpNext = nullptr;
    node->mpSignal = nullptr;
}

void Signal::RunList(SignalDelegate* head)
{
    mpCursor = head;
    while (SignalDelegate* node = mpCursor) {
        mpCursor = node->mpNext;
        if (node->mpFunction) {
            node->mpFunction(node->mpUser);
        }
    }
}

void Signal::Dispatch()
{
    if (mbDispatching) {
        return;
    }
    mbDispatching = true;
    // One-shots subscribed during this dispatch join the head and are neither called nor
    // unlinked now.
    const unsigned firstNew = mnNextSerial;
    SignalDelegate* oneShot = mpOneShots;
    RunList(oneShot);
    RunList(mpPersistent);
    mpCursor = nullptr;
    for (SignalDelegate* node = mpOneShots; node;) {
        SignalDelegate* next = node->mpNext;
        if (node->mnSerial < firstNew) {
            Remove(node);
        }
        node = next;
    }
    mbDispatching = false;
}

} // namespace Pallo
