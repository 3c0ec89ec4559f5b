#pragma once

#include <QSplitter>
#include <QString>

class KTUserDefaults;

// A stage's content on the left and its info panel on the right. The panel is 304 to 400
// points wide or folded away, and whether it shows is a stored setting that follows the user
// dragging it closed or open. Window resizes change the content alone.
//
// Ownership: takes both panes as children; the settings are not owned and outlive the splitter
// (null: the setting reads NO and nothing is stored). Threads: GUI thread only.
class KTInfoPaneSplitter : public QSplitter {
    Q_OBJECT

public:
    static constexpr int kInfoPaneMinimumWidth = 304;
    static constexpr int kInfoPaneMaximumWidth = 400;

    KTInfoPaneSplitter(QWidget *content, QWidget *infoPane, KTUserDefaults *defaults,
                       QString visibilityKey, QWidget *parent = nullptr);

    QWidget *infoPane() const { return widget(1); }

    // The stored setting, not the pane's geometry: a pane not laid out yet still answers it.
    bool isInfoPaneVisible() const;
    // Stores `visible` and opens the pane at its last width or folds it away.
    void setInfoPaneVisible(bool visible);
    // The geometry alone, by the setting's rules; nothing is stored.
    void expandInfoPane();
    void collapseInfoPane();

Q_SIGNALS:
    // The stored visibility changed, by the setter or by a drag.
    void infoPaneVisibilityChanged(bool visible);

private:
    void splitterDidMove();

    KTUserDefaults *m_defaults;
    QString m_visibilityKey;
    int m_infoPaneWidth = kInfoPaneMinimumWidth;
};
