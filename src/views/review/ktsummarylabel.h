#pragma once

#include <QLabel>
#include <QString>

// The one-line summary under a photo of the review views ("name | size | dimensions | date"),
// in the info texts' greys. A line longer than the label's width is shortened with "…": the
// longest piece (the file name, as a rule) in its middle, so that the other facts stay whole;
// only a line whose other pieces alone overflow is cut at its end. The label asks for no width of
// its own, so a long line never widens its column into the next one.
//
// Threads: GUI thread only.
class KTSummaryLabel : public QLabel {
    Q_OBJECT

public:
    explicit KTSummaryLabel(QWidget *parent = nullptr);

    // The whole line, its pieces separated by "|"; empty clears the label.
    QString summary() const { return m_summary; }
    void setSummary(const QString &summary);
    // The line as shown at the current width, as plain text.
    QString shownSummary() const { return m_shownSummary; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateShownText();

    QString m_summary;
    QString m_shownSummary;
};
