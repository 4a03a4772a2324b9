// The URL sessions' delegate: the default handling for every authentication challenge.
#include "zq/SessionDelegate.h"

void SessionDelegate::URLSessionDidReceiveChallenge(const URLAuthenticationChallenge& challenge,
                                                    const ChallengeCompletionHandler& completionHandler) const
{
    (void)challenge;
    if (completionHandler) {
        completionHandler(AuthChallengeDisposition::PerformDefaultHandling, nullptr);
    }
}
