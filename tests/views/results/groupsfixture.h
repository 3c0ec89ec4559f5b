#pragma once

#include <memory>
#include <vector>

#include <QList>
#include <QTemporaryDir>

#include "engine/ktcompareresults.h"
#include "engine/ktimageserviceprotocol.h"
#include "engine/ktrequestgroup.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
#include "views/ktmaincontroller.h"

// Duplicate-file results over `items`, grouped by size and digest and displayed in file-id order.
inline std::shared_ptr<KTCompareResults> duplicateResultsWithItems(
    const KTRequestGroup::ItemList &items) {
    auto results = std::make_shared<KTCompareResults>();
    // A change of type is what makes the results group anew.
    results->setComparatorType(KTComparatorType::SimilarBitmap);
    results->setComparatorType(KTComparatorType::Duplicates);
    results->setSortKind(KTSortKind::DateAdded);
    results->setSortDirection(KTSortDirection::Ascending);
    results->setSplitGroups({KTRequestGroup::groupWithItems(items)});
    results->regroupIfNeeded();
    return results;
}

// Duplicate-file results whose displayed groups hold `sizes[i]` items each, in that order. Item
// file ids run from `firstID` upwards group by group; every item has a file path under
// /nonexistent (so a thumbnail can be asked for, and none is read from disk).
inline std::shared_ptr<KTCompareResults> resultsWithGroupSizes(const QList<int> &sizes,
                                                               qint64 firstID = 1) {
    // Items hold their folder weakly; this one lives as long as the program.
    static const std::shared_ptr<KTFolder> folder = [] {
        auto made = std::make_shared<KTFolder>(1);
        made->setSecurityScopedURL(QUrl::fromLocalFile(QStringLiteral("/nonexistent/photos")));
        return made;
    }();
    KTRequestGroup::ItemList items;
    qint64 id = firstID;
    for (qsizetype group = 0; group < sizes.size(); ++group) {
        for (int i = 0; i < sizes[group]; ++i, ++id) {
            auto item = std::make_shared<KTImage>(id);
            item->setMediaType(KTMediaType::Image);
            item->setFilePath(QStringLiteral("/nonexistent/photos/%1.jpg").arg(id));
            item->setParentFolder(folder);
            // Same size and digest within a group, different between groups.
            item->setFileSize(quint64(1000 + group));
            item->setHashData(QByteArray(16, char('a' + group % 26)) + QByteArray::number(group));
            items.append(item);
        }
    }
    return duplicateResultsWithItems(items);
}

// Keeps every request; the test answers when it likes (or never).
class ScriptedImageService : public KTImageServiceProtocol {
public:
    explicit ScriptedImageService(std::shared_ptr<std::vector<ThumbnailReply>> replies)
        : m_replies(std::move(replies)) {}
    void readThumbnailWithOptions(const QVariantMap &, ThumbnailReply reply) override {
        m_replies->push_back(std::move(reply));
    }

private:
    std::shared_ptr<std::vector<ThumbnailReply>> m_replies;
};

// A main controller over `results`, with a Photo List of its own and its settings in a
// temporary folder.
class GroupsMainController : public KTMainController {
public:
    GroupsMainController() : m_defaults(m_dir.filePath(QStringLiteral("defaults.ini"))) {}
    QWidget *window() const override { return nullptr; }
    KTItemContainer *itemsContainer() const override {
        return const_cast<KTItemContainer *>(&m_container);
    }
    std::shared_ptr<KTCompareResults> compareResults() const override { return results; }
    KTUserDefaults &userDefaults() const override {
        return const_cast<KTUserDefaults &>(m_defaults);
    }

    std::shared_ptr<KTCompareResults> results;

private:
    QTemporaryDir m_dir;
    KTUserDefaults m_defaults;
    KTItemContainer m_container;
};
