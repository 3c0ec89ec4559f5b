#pragma once

#include <QMainWindow>

// The application's single window. GUI thread only.
class KTMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit KTMainWindow(QWidget *parent = nullptr);
};
