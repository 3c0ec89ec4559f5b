/*
 * Keeps a stored visibility flag and the width of the right-hand pane in step from two directions.
 * A call to setInfoPaneVisible writes the flag and then sets the sizes, while a drag changes the
 * sizes first and splitterDidMove derives the flag from them. Both paths signal only when the new
 * state differs from what the settings said before, and both remember the last non-zero width for
 * the next opening.
 */
#include "views/ktinfopanesplitter.h"

#include <algorithm>

#include "platform/ktuserdefaults.h"

KTInfoPaneSplitter::KTInfoPaneSplitter(QWidget *content, QWidget *infoPane,
                                       KTUserDefaults *defaults, QString visibilityKey,
                                       QWidget *parent)
    : QSplitter(Qt::Horizontal, parent),
      m_defaults(defaults),
      m_visibilityKey(std::move(visibilityKey)) {
    infoPane->setMinimumWidth(kInfoPaneMinimumWidth);
    infoPane->setMaximumWidth(kInfoPaneMaximumWidth);
    addWidget(content);
    addWidget(infoPane);
    // Only the info panel folds away, and a window resize widens or narrows the content alone.
    setCollapsible(0, false);
    setCollapsible(1, true);
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    // No visible divider; the thin handle is the grab area between the panes.
    setHandleWidth(4);
    connect(this, &QSplitter::splitterMoved, this, &KTInfoPaneSplitter::splitterDidMove);
}

bool KTInfoPaneSplitter::isInfoPaneVisible() const {
    return m_defaults && m_defaults->boolForKey(m_visibilityKey);
}

void KTInfoPaneSplitter::setInfoPaneVisible(bool visible) {
    // Compared before the store below, since afterwards the setting would already hold the new
    // value.
    const bool changed = visible != isInfoPaneVisible();
    if (m_defaults) m_defaults->setBool(m_visibilityKey, visible);
    if (visible)
        expandInfoPane();
    else
        collapseInfoPane();
    if (changed) Q_EMIT infoPaneVisibilityChanged(visible);
}

void KTInfoPaneSplitter::expandInfoPane() {
    // The handle takes its share first: a width of 1000 leaves 996, so a remembered 304 gives
    // sizes of 692 and 304.
    const int total = std::max(0, width() - handleWidth());
    const int paneWidth = std::clamp(m_infoPaneWidth, kInfoPaneMinimumWidth, kInfoPaneMaximumWidth);
    setSizes({std::max(0, total - paneWidth), paneWidth});
}

void KTInfoPaneSplitter::collapseInfoPane() {
    const QList<int> paneSizes = sizes();
    // Reopening brings the pane back at the width it had.
    if (paneSizes.size() == 2 && paneSizes.at(1) > 0) m_infoPaneWidth = paneSizes.at(1);
    setSizes({std::max(1, width()), 0});
}

void KTInfoPaneSplitter::splitterDidMove() {
    const QList<int> paneSizes = sizes();
    if (paneSizes.size() != 2) return;
    const bool expanded = paneSizes.at(1) > 0;
    if (expanded) m_infoPaneWidth = paneSizes.at(1);
    // A drag reports many moves; only the one that crosses zero width gets past here to store and
    // signal.
    if (expanded == isInfoPaneVisible()) return;
    if (m_defaults) m_defaults->setBool(m_visibilityKey, expanded);
    Q_EMIT infoPaneVisibilityChanged(expanded);
}
