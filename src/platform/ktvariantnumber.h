#pragma once

#include <QMetaType>
#include <QVariant>

namespace ktplatform {

// True when the value holds one of the arithmetic types (integers of every width, characters,
// floating point). Booleans are not counted; callers that treat them as numbers say so.
inline bool isNumericVariant(const QVariant &value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

}  // namespace ktplatform
