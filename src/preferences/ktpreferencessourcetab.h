#pragma once

#include <functional>

#include <QList>

#include "views/ktviewcontroller.h"

class KTUTType;
class KTUserDefaults;
class QAbstractTableModel;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QTableView;

// The Filtering tab of the preferences: which of the supported file types an import collects,
// and the smallest file size and image size it takes.
//
// The table lists every supported type (KTResourceManager::supportedFileTypes(), by
// description) with a check box, the type's isAvailable flag. The tab changes those shared
// flags directly, so the next import follows at once, and keeps the unchecked types' identifiers
// under "DHUndesirableFileTypes" for the next launch.
//
// The settings outlive the tab. GUI thread only.
class KTPreferencesSourceTab : public KTViewController {
    Q_OBJECT
public:
    // The table's columns: the check box ("icon") and the type's description ("name").
    enum Column : int { UseColumn = 0, NameColumn = 1 };

    explicit KTPreferencesSourceTab(KTUserDefaults &userDefaults, QObject *parent = nullptr);

    QTableView *fileTypeTable() const { return m_fileTypeTable; }
    QDoubleSpinBox *minFileSizeField() const { return m_minFileSizeField; }
    QSlider *minImageSizeSlider() const { return m_minImageSizeSlider; }
    QLabel *minImageSizeLabel() const { return m_minImageSizeLabel; }

    // The button actions: check or uncheck every supported type of a kind, store the choice and
    // show it.
    void checkImageTypes();
    void uncheckImageTypes();
    void checkRAWImageTypes();
    void uncheckRAWImageTypes();
    void checkVideoTypes();
    void uncheckVideoTypes();
    void checkAllTypes();
    void uncheckAllTypes();

    // Stores the identifiers of the unchecked types in table order (an empty list when every
    // type is checked).
    void saveFileTypesToUserDefaults();

    // The largest value the minimum-file-size field takes, in any unit: even in terabytes it
    // stays far inside what a byte count holds.
    static constexpr double kMaximumFileSize = 999999;
    // Past this, a stored minimum file size means none (as the import reads it).
    static constexpr double kAbsurdFileSize = 1e9;
    // The image-size slider runs over whole steps; the stored value is the step / kImageSizeSteps.
    static constexpr int kImageSizeSteps = 100;

protected:
    QWidget *loadView() override;

private:
    void setAvailable(const std::function<bool(const KTUTType &)> &test, bool available);
    void updateMinFileSize();
    void updateMinImageSize();

    KTUserDefaults &m_userDefaults;
    QAbstractTableModel *m_model = nullptr;
    QTableView *m_fileTypeTable = nullptr;
    QDoubleSpinBox *m_minFileSizeField = nullptr;
    QSlider *m_minImageSizeSlider = nullptr;
    QLabel *m_minImageSizeLabel = nullptr;
};
