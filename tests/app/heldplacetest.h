#pragma once

#include <functional>

#include <QString>

#include "app/ktapprun.h"

class KTImage;

// The fixture of the tests of a place the catalog holds but did not find at launch (the user
// kept its photos) that comes back: a launch that shows nothing of its own, takes the photos of
// the libraries it finds and keeps the Photo List between sessions, over the catalog
// "Library.dhlib" of the scratch folder, and the steps those tests take with it.
class KTHeldPlaceTest : public KTAppRunTest {
protected:
    void SetUp() override;

    QString catalogPath() const;

    // Saves a catalog of the root folder `root` with `count` photos (small JPEGs)
    // photo-0.jpg…, each record as `choose` sets it, given the photo's index, and `libraries`,
    // not yet read.
    void saveFolder(const QString &root, int count,
                    const std::function<void(KTImage &, int)> &choose,
                    const QStringList &libraries = {});

    // An iPhoto 8 library of `count` photos (small JPEGs) inside it at `path`, named 0.jpg….
    static void writeLibrary(const QString &path, int count);
    // A Lightroom catalog "Cat1" in the scratch folder's "Catalogs", of four images whose masters
    // are photo-0.jpg… in `masters`; its path, empty when it could not be written.
    QString writeCatalogOfMasters(const QString &masters);

    // The found-libraries question on the main window, answered: the library's photos taken.
    static bool takeFoundLibraries(KTAppRun &run);

    // Opens the Media Browser, waits for its reads, selects the catalog's only library and hands
    // all its photos to the Photo List ("Add to Photo List"); false when a step failed.
    static bool addPhotosFromTheMediaBrowser(KTAppRun &run);

    // Launches `run` with `place` moved away, so that the catalog holds it but does not find
    // it; keeps its photos when asked, which leaves the Photo List empty; and puts `place` back.
    static void launchWithPlaceAway(KTAppRun &run, const QString &place);

    // Quits once the loading has ended, as the user would, the Photo List saved.
    static void quitSaving(KTAppRun &run);

    // The first column of the first row of `query` in the catalog; -1 when there is none.
    qint64 catalogValue(const QString &query);
};
