/*
 * Turns a key press into a browser command by scanning one constant table from top to bottom. Each
 * row ties a key and an exact set of modifiers to a command, with a flag that withholds the row in
 * horizontal layouts. The lookup first strips the incoming modifiers down to the ones the table
 * uses, then compares. Nothing is kept between calls, so the answer depends on the arguments
 * alone.
 */
#include "browser/ktbrowserkeymap.h"

#include <iterator>

namespace {

using Command = KTBrowserKeyMap::Command;

struct Binding {
    int key;
    // Compared for equality, not tested as a mask: a kShift row does not match Ctrl+Shift, so each
    // combination needs a row of its own.
    Qt::KeyboardModifiers modifiers;
    Command command;
    // Up, Down, Page Up and Page Down mean nothing to a strip that scrolls sideways.
    bool vertical;
};

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCommand = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kOption = Qt::AltModifier;

// No key and modifier pair appears twice, so the order of the rows carries no meaning. The scan
// stops at the first match, and a repeated pair further down would never be reached.
const Binding kBindings[] = {
    {Qt::Key_Escape, kNone, Command::Cancel, false},
    {Qt::Key_Space, kNone, Command::TogglePreview, false},
    // Option-Space opens the preview full screen; the view reads the modifier itself.
    {Qt::Key_Space, kOption, Command::TogglePreview, false},

    {Qt::Key_Right, kNone, Command::MoveRight, false},
    {Qt::Key_Left, kNone, Command::MoveLeft, false},
    {Qt::Key_Right, kShift, Command::MoveRightAndModifySelection, false},
    {Qt::Key_Left, kShift, Command::MoveLeftAndModifySelection, false},
    {Qt::Key_Right, kCommand, Command::MoveWordRight, false},
    {Qt::Key_Left, kCommand, Command::MoveWordLeft, false},
    {Qt::Key_Right, kOption, Command::MoveWordRight, false},
    {Qt::Key_Left, kOption, Command::MoveWordLeft, false},
    {Qt::Key_Right, kCommand | kShift, Command::MoveWordRightAndModifySelection, false},
    {Qt::Key_Left, kCommand | kShift, Command::MoveWordLeftAndModifySelection, false},
    {Qt::Key_Right, kOption | kShift, Command::MoveWordRightAndModifySelection, false},
    {Qt::Key_Left, kOption | kShift, Command::MoveWordLeftAndModifySelection, false},

    {Qt::Key_Home, kNone, Command::ScrollToBeginningOfDocument, false},
    {Qt::Key_End, kNone, Command::ScrollToEndOfDocument, false},
    {Qt::Key_Home, kShift, Command::MoveToBeginningOfDocumentAndModifySelection, false},
    {Qt::Key_End, kShift, Command::MoveToEndOfDocumentAndModifySelection, false},

    {Qt::Key_Down, kNone, Command::MoveDown, true},
    {Qt::Key_Up, kNone, Command::MoveUp, true},
    {Qt::Key_Down, kShift, Command::MoveDownAndModifySelection, true},
    {Qt::Key_Up, kShift, Command::MoveUpAndModifySelection, true},
    {Qt::Key_Down, kCommand, Command::MoveToEndOfDocument, true},
    {Qt::Key_Up, kCommand, Command::MoveToBeginningOfDocument, true},
    {Qt::Key_Down, kCommand | kShift, Command::MoveToEndOfDocumentAndModifySelection, true},
    {Qt::Key_Up, kCommand | kShift, Command::MoveToBeginningOfDocumentAndModifySelection, true},
    {Qt::Key_PageDown, kNone, Command::ScrollPageDown, true},
    {Qt::Key_PageUp, kNone, Command::ScrollPageUp, true},
};

}  // namespace

std::optional<KTBrowserKeyMap::Command> KTBrowserKeyMap::commandForKey(
    int key, Qt::KeyboardModifiers modifiers, bool horizontal) {
    // Arrows on the keypad arrive with KeypadModifier set, which the exact comparison below would
    // reject. Shift with keypad Left is reduced to Shift alone and finds
    // MoveLeftAndModifySelection.
    const Qt::KeyboardModifiers relevant =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    for (const Binding &binding : kBindings) {
        if (binding.key != key || binding.modifiers != relevant) continue;
        // Ending the search here loses nothing, since no second row has the same key and
        // modifiers.
        if (binding.vertical && horizontal) return std::nullopt;
        return binding.command;
    }
    // Shift+Page Down ends here, for example: the page keys are listed only without modifiers.
    return std::nullopt;
}
