#pragma once

#include <optional>

#include <Qt>
#include <QtGlobal>

// The one table of the keys the thumbnail browser answers, and the command each key sends.
// Modifiers follow the desktop: Ctrl stands where a Mac has Command and Alt where it has Option;
// Ctrl and Alt with Left or Right move the alternate selection (the Mac's word moves). Home and
// End scroll to the beginning and the end; with Shift they extend the selection there.
//
// Immutable; share freely.
class KTBrowserKeyMap {
public:
    KTBrowserKeyMap() = delete;

    enum class Command : qint32 {
        Cancel,
        TogglePreview,
        MoveRight,
        MoveLeft,
        MoveUp,
        MoveDown,
        MoveWordRight,
        MoveWordLeft,
        MoveToBeginningOfDocument,
        MoveToEndOfDocument,
        MoveRightAndModifySelection,
        MoveLeftAndModifySelection,
        MoveUpAndModifySelection,
        MoveDownAndModifySelection,
        MoveWordRightAndModifySelection,
        MoveWordLeftAndModifySelection,
        MoveToBeginningOfDocumentAndModifySelection,
        MoveToEndOfDocumentAndModifySelection,
        ScrollPageUp,
        ScrollPageDown,
        ScrollToBeginningOfDocument,
        ScrollToEndOfDocument,
    };

    // The command of `key` with `modifiers` (keypad and other modifiers not in the table are
    // ignored); nothing for a key the browser does not answer. In a horizontal strip the
    // vertical keys (Up, Down, Page Up, Page Down) answer nothing, so they pass on.
    static std::optional<Command> commandForKey(int key, Qt::KeyboardModifiers modifiers,
                                                bool horizontal);
};
