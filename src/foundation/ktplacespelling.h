#pragma once

#include <utility>
#include <vector>

#include <QString>

#include "foundation/ktplaceidentity.h"

// Paths spelled as a list of places (the catalog's root folders) spells them: a path that names
// one of the places, or something inside one, however it is spelled (a symbolic link, "..", a
// bind mount; KTPlaceIdentity), is spelled as that place's path joined with the way below it. So
// a path met elsewhere (a library's master, a folder added) finds the records the catalog keeps
// by its own paths.
//
// A value; any thread. Each place is looked at on disk once, when it is added.
class KTPlaceSpelling {
public:
    void addPlace(const QString &path);
    bool isEmpty() const { return m_places.empty(); }

    // `path` (absolute) as the places spell it, from the first place that it names or lies
    // inside; an empty string where none holds it. A clean path that lies below a place's path by
    // its text is taken as it is; any other is looked at on disk.
    QString spelled(const QString &path) const;

private:
    std::vector<std::pair<KTPlaceIdentity, QString>> m_places;
};
