/*
 * Keeps one process-wide model behind a mutex, handing out shared ownership so that a caller's
 * model outlives its replacement, and strips known library extensions from file names.
 */
#include "items/ktlibrarymodel.h"

#include <mutex>

namespace {

std::mutex modelMutex;
std::shared_ptr<const KTLibraryModel> installedModel;

}  // namespace

namespace ktitems {

void setLibraryModel(std::shared_ptr<const KTLibraryModel> model) {
    std::scoped_lock lock(modelMutex);
    installedModel = std::move(model);
}

std::shared_ptr<const KTLibraryModel> libraryModel() {
    std::scoped_lock lock(modelMutex);
    return installedModel;
}

QString libraryTitleForName(const QString &fileName) {
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A name whose only dot comes first stays whole: ".lrcat" has it at 0 and would otherwise give
    // an empty title.
    if (dot <= 0) return fileName;
    const QString extension = fileName.mid(dot + 1);
    for (const char *known : {"lrcat", "aplibrary", "photolibrary"}) {
        if (extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return fileName.left(dot);
    }
    return fileName;
}

}  // namespace ktitems
