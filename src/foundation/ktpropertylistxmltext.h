#pragma once

#include <cstddef>
#include <string>

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

// The values of an XML property list from the text of their elements, each as libplist reads
// it. Plain functions; any thread.

namespace ktfoundation {

// Replaces the references in the text of a string from `begin` on, in place: each "&" up to the
// next ";" that stands for something becomes what it stands for, and any other "&" stays the text
// it is. Linear in the text's length; answers how many "&" it met.
quint64 replaceXMLReferences(std::string &text, size_t begin);

// An integer's text: a sign, then C's conversion with its base taken from the text (so "0x10" is
// 16), the value negated after a "-", so that a value above the largest qint64 keeps its bits;
// text that is no number gives 0.
qint64 xmlIntegerFromText(const char *text);

// A real's text as C reads it, whatever the user's locale: a decimal point is a point.
double xmlRealFromText(const char *text);

// A date's text, "2001-01-02T00:00:10Z": the fields that C's conversion reads in that order up to
// the first that does not match (a fraction of a second is left out), those after it zero; a text
// shorter than 11 or longer than 31 characters gives the start of 1970. Of a text that a comment
// or CDATA section splits, the fields are read from its first `firstPart` characters alone, while
// its length is that of all its parts.
QDateTime xmlDateFromText(const char *text, size_t length, size_t firstPart);

// The bytes of data from its base64 text: every character outside the alphabet and "=" passed
// over, and each group of four of the rest decoded on its own, a byte for each pair of its
// neighbouring characters of which neither is "="; characters short of a group at the end are
// left out.
QByteArray xmlDataFromText(const char *text, size_t length);

}  // namespace ktfoundation
