#pragma once

#include <memory>

#include "platform/ktlauncherprogress.h"
#include "platform/ktsessionbus.h"
#include "views/dialogs/ktdialogcontroller.h"

class KTDarkProgressIndicator;
class KTImageView;
class QLabel;
class QPushButton;

// The sheet shown while a comparison runs: the stage of the work, the file being worked on, the
// two small pictures the comparison is looking at, a dark progress bar and a Stop button. The
// caller fills all of them as the comparison reports; this controller only lays them out and
// keeps the bar on the application's launcher icon in step.
//
// What the caller shows, phase by phase: while photos are still being added, "Adding photos:"
// and the loading's range and value on the bar; while preparing and regrouping, an
// indeterminate bar with startAnimation(); while loading and comparing, a determinate bar from
// 0 to 1, the file's name (loading only) and the pictures through leftImageView() and
// rightImageView(). Pictures may be handed over from any thread.
//
// The caller begins it as a sheet and ends it with defaultButtonClick() (1) when the comparison
// finished, otherButtonClick() (-1) when it failed; Stop and Escape end it with 0.
//
// The launcher bar mirrors the sheet's bar for as long as the sheet is up: the same share done,
// hidden while the sheet's bar is indeterminate or hidden. It is taken back whenever the sheet
// ends, whatever the code, and when the controller goes away while the sheet is still up (its
// host window closed under it).
//
// Ownership: a Qt parent; the caller that made it for one comparison deletes it after its end.
// Threads: GUI thread only, except the pictures' setImage(), which any thread may call.
class KTCompareProgressWindowController : public KTDialogController {
    Q_OBJECT
public:
    // `bus` carries the launcher bar's updates.
    explicit KTCompareProgressWindowController(
        std::shared_ptr<KTSessionBus> bus = KTSessionBus::session(), QWidget *parent = nullptr);
    ~KTCompareProgressWindowController() override;

    // Starts determinate at 0 of 0 to 1, shown.
    KTDarkProgressIndicator *progressIndicator() const { return m_progressIndicator; }
    // The pictures draw a dark background and no border, and enlarge tiny renderings with hard
    // pixel edges.
    KTImageView *leftImageView() const { return m_leftImageView; }
    KTImageView *rightImageView() const { return m_rightImageView; }
    // "Comparing photos:" and the like; empty until the caller sets it.
    QLabel *stageLabel() const { return m_stageLabel; }
    // The file being worked on; empty until the caller sets it.
    QLabel *fileLabel() const { return m_fileLabel; }
    QPushButton *stopButton() const { return m_stopButton; }

    // What the launcher icon shows now.
    const KTLauncherProgress &launcherProgress() const { return m_launcherProgress; }

protected:
    void prepareToShow() override;
    void prepareToClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Copies the sheet's bar to the launcher while the sheet is up.
    void updateLauncherProgress();

    KTDarkProgressIndicator *m_progressIndicator;
    KTImageView *m_rightImageView;
    KTImageView *m_leftImageView;
    QLabel *m_stageLabel;
    QLabel *m_fileLabel;
    QPushButton *m_stopButton;
    KTLauncherProgress m_launcherProgress;
    bool m_mirroring = false;
};
