// The Results stage's export of its displayed groups to "ResultsList.plist".
#include <QFileDialog>

#include "engine/ktcompareresults.h"
#include "items/ktimage.h"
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
    auto *panel = new QFileDialog(window());
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(tr("Property lists (*.plist)"));
    panel->setDefaultSuffix(QStringLiteral("plist"));
    panel->selectFile(QStringLiteral("ResultsList.plist"));
    panel->setLabelText(QFileDialog::Accept, tr("Export"));
    panel->setWindowModality(Qt::WindowModal);
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        panel->deleteLater();
        if (result != QDialog::Accepted) return;
        const QList<QUrl> urls = panel->selectedUrls();
        if (urls.isEmpty() || urls.first().isEmpty()) return;
        // The groups as displayed at the confirmation, taken here: the worker reads no results.
        QList<KTImageList> groups;
        if (const auto results = compareResults()) {
            for (const auto &group : results->sortedGroups()) {
                if (!group) continue;
                KTImageList items = group->items();
                items.removeAll(nullptr);
                groups.append(std::move(items));
            }
        }
        m_exportAllItemsCancelled = std::make_shared<std::atomic<bool>>(false);
        beginExport(urls.first(), m_exportAllItemsCancelled,
                    [groups](const std::atomic<bool> &cancelled) {
                        return exportRootForGroups(groups, cancelled);
                    });
    });
    panel->open();
}
