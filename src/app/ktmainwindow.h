#pragma once

#include <functional>

#include <QMainWindow>

// The application's single window. Its close button asks its controller, which turns closing
// into quitting: the window closes only when no controller is set or the controller agrees.
// GUI thread only.
class KTMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit KTMainWindow(QWidget *parent = nullptr);

    using ShouldCloseHandler = std::function<bool()>;
    void setShouldCloseHandler(ShouldCloseHandler handler) { m_shouldClose = std::move(handler); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ShouldCloseHandler m_shouldClose;
};
