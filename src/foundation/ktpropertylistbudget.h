#pragma once

#include <QtGlobal>

// What reading a property list whole costs in memory, and for XML in time, counted from its
// objects as the reader meets them. A list that other software wrote may name one object millions
// of times (binary lists share objects, which libplist copies for every reference), hold millions
// of tiny ones, or run on with text. A binary list is walked before libplist parses it, and its
// cost counted with the figures of its form; an XML list is counted as the reader builds its
// values (ktpropertylistxml.h), with the figures of its own, and its read stops once the cost
// passes the budget or the work the most a list may take. Either way a list that costs too much
// reads as missing. Plain functions; any thread.

namespace ktfoundation {

// What a look at a list, or a read of it, found.
enum class PropertyListShape {
    Readable,
    Damaged,      // markup or references that cannot be followed
    TooDeep,      // nested deeper than the reader allows
    TooCostly,    // would take more memory than its budget once read
    TooSlow,      // would take the reader much longer than a real list does
    TooManyKeys,  // holds a dictionary of more keys than any real one
};

// The binary form, which the library parses whole into its tree before the reader converts the
// tree into QVariant values while it still holds it. The memory one object takes once read,
// measured with libplist 2.2 and Qt 6.4 on a 64-bit system, allocator overhead included: a node of
// the library's tree and its QVariant,
inline constexpr quint64 kPropertyListObjectCost = 136;
// for a key of a dictionary in addition, its node in the QVariantMap,
inline constexpr quint64 kPropertyListKeyCost = 100;
// for a string, key or data object in addition, the allocations of its two copies,
inline constexpr quint64 kPropertyListStringCost = 64;
// and for each of its bytes, in UTF-8, one in the library's copy and two in the QString.
inline constexpr quint64 kPropertyListStringByteCost = 3;

// The XML form, which the reader turns into QVariant values as it streams the text (see
// ktpropertylistxml.h). Measured the same way: each value in its array (a QVariant, with room for
// the array's growth),
inline constexpr quint64 kXMLPropertyListValueCost = 48;
// each entry of a dictionary in addition, the node of its QVariantMap,
inline constexpr quint64 kXMLPropertyListEntryCost = 80;
// a string, key or data object, its allocation,
inline constexpr quint64 kXMLPropertyListStringCost = 48;
// and each character of a string or key, two bytes in the QString; data keeps a byte a character
// of its text at the most. A date is a QDateTime of UTC, an integer, a real or a boolean is held in
// the QVariant itself, and so is an empty dictionary or array: none takes more than its value.
inline constexpr quint64 kXMLPropertyListCharacterCost = 2;
inline constexpr quint64 kXMLPropertyListDataCharacterCost = 1;
// A key of a dictionary that other keys share (see ktpropertylistxml.cpp) costs once: its string
// and, in the table of shared keys, its UTF-8 bytes, their allocation and the table's node.
inline constexpr quint64 kXMLPropertyListSharedKeyCost = 80;
// While an element's text is read, the reader holds each byte of the room it gathers it in, and
// the string it becomes.
inline constexpr quint64 kXMLPropertyListHeldByteCost = 3;

// The work of reading the XML form, in nanoseconds of processor time as measured with this
// reader on the machine the figures were taken on, in lists as large as the bound below lets
// them be (where the memory their values take, which a first touch of each page costs much of,
// weighs more than in small ones); only their proportions matter. Every byte the reader
// takes, whatever markup or text it is (comments, processing instructions, a document type and
// attributes are read the slowest),
inline constexpr quint64 kXMLPropertyListByteWork = 3;
// and besides its bytes, each comment, processing instruction, document type or CDATA section
// passed over, which a list of millions of tiny ones makes the slowest to read for its bytes,
inline constexpr quint64 kXMLPropertyListPassedMarkupWork = 30;
// and besides its bytes, each byte of markup in which text in double quotes is passed over (a
// document type, a processing instruction, attributes), which a byte at a time takes, and a
// gigabyte of "" pairs makes the slowest,
inline constexpr quint64 kXMLPropertyListQuotedMarkupByteWork = 2;
// and besides its bytes, each byte of the text of a string, key or data object, which the value
// keeps, and of an integer, a real or a date past the few of any real one,
inline constexpr quint64 kXMLPropertyListTextByteWork = 11;
// each "&" in the text of a string or key,
inline constexpr quint64 kXMLPropertyListReferenceWork = 60;
// each boolean,
inline constexpr quint64 kXMLPropertyListBooleanWork = 480;
// each dictionary or array,
inline constexpr quint64 kXMLPropertyListContainerWork = 520;
// each integer, real or string,
inline constexpr quint64 kXMLPropertyListValueWork = 700;
// each date,
inline constexpr quint64 kXMLPropertyListDateWork = 700;
// each data object,
inline constexpr quint64 kXMLPropertyListDataWork = 750;
// each key, with its entry in the dictionary,
inline constexpr quint64 kXMLPropertyListKeyWork = 500;
// and each key whose text no key before it had (the keys of records share one string each).
inline constexpr quint64 kXMLPropertyListNewKeyWork = 460;
// A dictionary's keys are put in order once it closes (ktpropertylistxmldictionary.h): each key,
// for each pass over them that the order takes (one when they came in order),
inline constexpr quint64 kXMLPropertyListOrderStepWork = 40;
// each key of a dictionary whose keys did not come in order, which its map's nodes and their
// release walk out of the order they were read in,
inline constexpr quint64 kXMLPropertyListKeyOutOfOrderWork = 1500;
// and each character a compare of two keys reads, or that is copied to be compared.
inline constexpr quint64 kXMLPropertyListOrderCharacterWork = 1;
// The most work a list may take: an album-data file of 100,000 photos as iPhoto writes it takes
// 2.20 seconds of it, and one of 160,000 photos, more than any real library holds, 3.53; the
// bound is that of some 180,000. A real library's photos may carry more keywords, comments and
// longer paths than those, so the bound leaves them room, yet no list of the kinds that read
// slowest for their work, whatever markup they hold, may take twice as long as the first.
inline constexpr quint64 kXMLPropertyListMostWork = 3960ull * 1000 * 1000;
// The most keys one dictionary may hold: the largest of a real library, the photos of its
// "Master Image List", holds one for each photo.
inline constexpr qint64 kPropertyListMostKeys = 400000;

// The cost of a string, key or data object of `bytes` bytes, the object itself included.
constexpr quint64 propertyListStringCost(quint64 bytes) {
    return kPropertyListObjectCost + kPropertyListStringCost + bytes * kPropertyListStringByteCost;
}

// The most that reading a list may cost whose file holds `storedBytes` bytes, a sparse file's
// holes left out.
quint64 propertyListBudget(quint64 storedBytes);

}  // namespace ktfoundation
