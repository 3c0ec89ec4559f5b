#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "items/ktoperationitem.h"
#include "platform/kterror.h"

class KTFileOperation;

// The three questions a file operation asks about an error.
enum class KTFileOperationAlertKind { AlreadyExists, NoTrash, Unhandled };

// One error question: a critical alert with a message, an informative text, buttons in the order
// default, alternate, other, added, and a check box ("Apply to All") in the given state.
struct KTFileOperationAlert {
    KTFileOperationAlertKind kind = KTFileOperationAlertKind::Unhandled;
    QString messageText;
    QString informativeText;
    QStringList buttonTitles;
    QString suppressionButtonTitle;
    bool suppressionState = false;
    // What the question is about.
    KTError error;
    std::shared_ptr<KTOperationItem> item;
    QString destinationPath;
};

// The user's answer: the index of the button pressed in buttonTitles, and whether the check box
// was ticked at that moment.
struct KTFileOperationAlertAnswer {
    int buttonIndex = 0;
    bool suppressionChecked = false;
};

// Told of a file operation's start, progress and end, and asked the error questions; usually the
// progress sheet. Not owned by the operation: a delegate that goes away first clears itself from
// the operation on the GUI thread.
//
// Threads: every call comes on the GUI thread. The reports are queued from the operation's
// thread in order (the start before every item, the item before its question, the finish last);
// a question is asked while the operation's thread waits for the answer.
class KTFileOperationDelegate {
public:
    virtual ~KTFileOperationDelegate() = default;

    virtual void fileOperationDidStart(KTFileOperation &operation) = 0;
    // The item being worked on (throttled), and the item of every question before it is asked.
    virtual void fileOperationIsProcessingItem(KTFileOperation &operation,
                                               const std::shared_ptr<KTOperationItem> &item) = 0;
    virtual void fileOperationDidFinish(KTFileOperation &operation) = 0;
    // Shows the question modally and returns the answer.
    virtual KTFileOperationAlertAnswer fileOperationAnswerAlert(
        KTFileOperation &operation, const KTFileOperationAlert &alert) = 0;
    // The operation was stopped because the program is ending (stopWithoutAsking()): a question
    // of it that is up must close at once; the operation takes any answer as Stop.
    virtual void fileOperationStopsAsking(KTFileOperation &operation) { (void)operation; }
};
