#pragma once

#include <QString>
#include <QtGlobal>

// The browser's record of one group of its data source: the data source's number for it, how
// many of its items the browser holds, and the three texts of its header, which the data source
// fills in before the header is drawn (all null until then).
//
// A plain value; GUI thread only, like the browser that keeps it.
class KTBrowserGroup {
public:
    KTBrowserGroup() = default;
    KTBrowserGroup(qint64 groupIndex, qint64 numberOfItems)
        : m_groupIndex(groupIndex), m_numberOfItems(numberOfItems) {}

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString subtitle() const { return m_subtitle; }
    void setSubtitle(const QString &subtitle) { m_subtitle = subtitle; }
    QString middleTitle() const { return m_middleTitle; }
    void setMiddleTitle(const QString &middleTitle) { m_middleTitle = middleTitle; }

    // The data source's number of the group; an empty group keeps its number although the
    // layout gives it no place.
    qint64 groupIndex() const { return m_groupIndex; }
    void setGroupIndex(qint64 groupIndex) { m_groupIndex = groupIndex; }
    qint64 numberOfItems() const { return m_numberOfItems; }
    void setNumberOfItems(qint64 numberOfItems) { m_numberOfItems = numberOfItems; }

private:
    QString m_title;
    QString m_subtitle;
    QString m_middleTitle;
    qint64 m_groupIndex = 0;
    qint64 m_numberOfItems = 0;
};
