#pragma once

// The answer to one file-operation error, as an implementation acts on it, and whether it holds
// for every later error of the same kind in the same operation ("Apply to All"). The operation
// keeps one answer per error key for its whole run.
//
// Threads: used on the operation's thread; filled in on the GUI thread while that thread waits.
class KTResolveAction {
public:
    // The numbers are those the implementations are written against.
    enum Type : int {
        // No decision: the step is given up and the item is not processed.
        None = 0,
        // The operation has been cancelled: the item is given up.
        Stop = 1,
        Skip = 2,
        // Repeat the failed step.
        TryAgain = 3,
        // Replace what is already at the destination.
        Replace = 4,
        // Write under a new unique name beside what is there.
        KeepBoth = 5,
        // Delete the item instead of moving it to the Trash.
        DeletePermanently = 6,
    };

    Type actionType = None;
    bool applyToAll = false;
};
