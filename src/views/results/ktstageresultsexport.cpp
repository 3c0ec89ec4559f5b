// The Results stage's export of its displayed groups to "ResultsList.plist".
#include "engine/ktcompareresults.h"
#include "items/ktimage.h"
#include "views/ktfolderpanels.h"
#include "views/ktmaincontroller.h"
#include "views/results/ktstageresultscontroller.h"

QVariant KTStageResultsController::exportRootForGroups(const QList<KTImageList> &groups,
                                                       const std::atomic<bool> &cancelled) {
    QVariantList results;
    results.reserve(groups.size());
    for (qsizetype index = 0; index < groups.size(); ++index) {
        QVariantList files;
        for (const auto &item : groups[index]) {
            files.append(item->dictionaryRepresentationForExport());
            if (cancelled.load()) return {};
        }
        if (groups[index].isEmpty() && cancelled.load()) return {};
        results.append(
            QVariantMap{{QStringLiteral("GroupName"), QStringLiteral("Group %1").arg(index + 1)},
                        {QStringLiteral("Files"), files}});
    }
    return QVariantMap{{QStringLiteral("Results"), results}};
}

void KTStageResultsController::exportAllItemsToXML() {
    if (!mainController()) return;
    ktviews::chooseExportFile(this, window(), QStringLiteral("ResultsList.plist"), QString(),
                              mainController()->userDefaults(), [this](const QUrl &url) {
                                  // The groups as displayed at the confirmation, taken here: the
                                  // worker reads no results.
                                  QList<KTImageList> groups;
                                  if (const auto results = compareResults()) {
                                      for (const auto &group : results->sortedGroups()) {
                                          if (!group) continue;
                                          KTImageList items = group->items();
                                          items.removeAll(nullptr);
                                          groups.append(std::move(items));
                                      }
                                  }
                                  m_exportAllItemsCancelled =
                                      std::make_shared<std::atomic<bool>>(false);
                                  beginExport(url, m_exportAllItemsCancelled,
                                              [groups](const std::atomic<bool> &cancelled) {
                                                  return exportRootForGroups(groups, cancelled);
                                              });
                              });
}
