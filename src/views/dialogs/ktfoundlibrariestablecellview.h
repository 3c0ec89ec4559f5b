#pragma once

#include <memory>

#include <QWidget>

#include "items/ktdatabasedelegate.h"

class QCheckBox;
class QLabel;

// One row of the found-libraries list: a check box, the library's icon, its title and its path.
// The row knows the library it shows (objectValue); its owner fills the parts.
// GUI thread only.
class KTFoundLibrariesTableCellView : public QWidget {
    Q_OBJECT
public:
    explicit KTFoundLibrariesTableCellView(QWidget *parent = nullptr);

    const std::shared_ptr<KTLibraryInterface> &objectValue() const { return m_objectValue; }
    void setObjectValue(std::shared_ptr<KTLibraryInterface> library);

    QLabel *imageView() const { return m_imageView; }
    QLabel *textField() const { return m_textField; }
    // Shows the library's path; the full path is also its tool tip, since a long one is cut.
    QLabel *pathControl() const { return m_pathControl; }
    QCheckBox *checkbox() const { return m_checkbox; }

private:
    std::shared_ptr<KTLibraryInterface> m_objectValue;
    QCheckBox *m_checkbox;
    QLabel *m_imageView;
    QLabel *m_textField;
    QLabel *m_pathControl;
};
