#pragma once

#include <QString>
#include <QtGlobal>

namespace ktfileops {

// The four-character code of an Apple event's class or id, as one big-endian number.
constexpr quint32 fourCharCode(const char (&code)[5]) {
    return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16 |
           quint32(quint8(code[2])) << 8 | quint32(quint8(code[3]));
}

}  // namespace ktfileops

// One call of a handler in a compiled script, as an Apple event: the event's class and id (the
// scripting subroutine call, 'ascr' 'psbr'), the subroutine's name and its one argument, a
// signed 64-bit integer.
struct KTAppleEvent {
    static constexpr quint32 kScriptingEventClass = ktfileops::fourCharCode("ascr");
    static constexpr quint32 kSubroutineCallEventID = ktfileops::fourCharCode("psbr");

    quint32 eventClass = kScriptingEventClass;
    quint32 eventID = kSubroutineCallEventID;
    QString subroutineName;
    qint64 parameter = 0;

    bool operator==(const KTAppleEvent &other) const = default;
};
