#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class KTNavigationController;
class QWidget;

// The base of the application's view controllers: the stages, the result presentations, the
// panels, the preference tabs, the tips pages and the navigation controller itself.
//
// The view is made on first use of view() (loadView()), and ktViewDidLoad() runs once after it.
// Containers call the four appearance hooks around every switch, each once, in the order
// WillDisappear/WillAppear … DidDisappear/DidAppear (see KTNavigationController).
//
// Ownership: the controller owns its view and deletes it; a container that shows the view
// parents it only while it is shown. The parent and navigation links are not owning.
// Threads: GUI thread only.
class KTViewController : public QObject {
    Q_OBJECT
public:
    explicit KTViewController(QObject *parent = nullptr);
    ~KTViewController() override;
    KTViewController(const KTViewController &) = delete;
    KTViewController &operator=(const KTViewController &) = delete;

    // The view, made on first call.
    QWidget *view();
    bool isViewLoaded() const { return m_loaded; }

    // The name a back button shows; empty in the base.
    virtual QString displayName() const;
    // Asks the navigation controller to show the display name again (it shows none itself).
    virtual void synchronizeDisplayName();

    KTViewController *parentViewController() const { return m_parentViewController; }
    void setParentViewController(KTViewController *parent);
    KTNavigationController *navigationController() const;
    void setNavigationController(KTNavigationController *navigationController);

    // Called by containers; `animated` is true during an animated switch. Empty in the base.
    virtual void ktViewWillAppear(bool animated);
    virtual void ktViewDidAppear(bool animated);
    virtual void ktViewWillDisappear(bool animated);
    virtual void ktViewDidDisappear(bool animated);

protected:
    // Makes the view; the base makes a plain widget. Called once.
    virtual QWidget *loadView();
    // Runs once, after the view was made. Subclasses set up here and call the base.
    virtual void ktViewDidLoad();

private:
    QPointer<QWidget> m_view;
    QPointer<KTViewController> m_parentViewController;
    QPointer<KTNavigationController> m_navigationController;
    bool m_loaded = false;
};
