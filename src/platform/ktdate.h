#pragma once

#include <QDateTime>

// Dates that we store as seconds since the reference date, 2001-01-01 00:00:00 UTC
// (Unix time + 978307200 s). Precision is kept to the millisecond. Pure functions; any thread.

inline constexpr double kKTReferenceDateUnixSeconds = 978307200.0;

namespace ktplatform {

// The date `seconds` after the reference date, in UTC. A non-finite value gives a null QDateTime.
QDateTime dateFromReferenceSeconds(double seconds);
// The seconds from the reference date to `date` (negative before it). A null or invalid date
// gives 0.
double referenceSecondsFromDate(const QDateTime &date);
// The date that stands for "long ago" where a date must be given but none is known: 1 January of
// year 1 in the Julian calendar, 63,114,076,800 s before the reference date, so it sorts before
// every real date.
QDateTime distantPast();

}  // namespace ktplatform
