#pragma once

#include <QtGlobal>

// What reading a property list whole costs in memory, counted from its objects before the
// library's parser builds anything. The parser makes a node of every value and every key of a
// dictionary, and copies every string and data object; the reader converts that tree into
// QVariant values while it still holds it. A list that other software wrote may name one object
// millions of times (binary lists share objects) or simply hold millions of tiny ones: a 70 MB
// file of `<true/>` takes 1.4 GB once read. The XML scanner and the binary walk therefore count
// the same cost, with the figures below, and a list whose cost passes its budget reads as missing
// before the parser sees it. Plain functions; any thread.

namespace ktfoundation {

// What a look at a list before the library reads it found.
enum class PropertyListShape {
    Readable,
    Damaged,    // markup or references the look cannot follow, which the library refuses too
    TooDeep,    // nested deeper than the reader allows
    TooCostly,  // would take more memory than its budget once read
    TooSlow,    // would take the library minutes or hours to read
};

// The memory one object of a list takes once read, measured with libplist 2.2 and Qt 6.4 on a
// 64-bit system, allocator overhead included: a node of the library's tree and its QVariant,
inline constexpr quint64 kPropertyListObjectCost = 136;
// for a key of a dictionary in addition, its node in the QVariantMap,
inline constexpr quint64 kPropertyListKeyCost = 100;
// for a string, key or data object in addition, the allocations of its two copies,
inline constexpr quint64 kPropertyListStringCost = 64;
// and for each of its bytes, in UTF-8, one in the library's copy and two in the QString.
inline constexpr quint64 kPropertyListStringByteCost = 3;

// The most bytes the library may move to decode the references such as "&amp;" in the text of
// an XML list's strings and keys, about a third of a second: it moves the rest of the text
// after each one, and a real list holds a few in short strings.
inline constexpr quint64 kPropertyListMostBytesMovedForReferences = quint64(16) << 30;

// The cost of a string, key or data object of `bytes` bytes, the object itself included.
constexpr quint64 propertyListStringCost(quint64 bytes) {
    return kPropertyListObjectCost + kPropertyListStringCost + bytes * kPropertyListStringByteCost;
}

// The most that reading a list may cost whose file holds `storedBytes` bytes, a sparse file's
// holes left out.
quint64 propertyListBudget(quint64 storedBytes);

}  // namespace ktfoundation
