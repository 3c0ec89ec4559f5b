#pragma once

#include <QPointer>
#include <QStringList>

#include "views/predicate/ktpredicateeditorrowtemplate.h"

class QComboBox;

// The file-size row of the search bar: a typed number and a unit pop-up ("KB", "MB", "GB", tags
// 1–3, powers of 1000). "1.5" MB compares with 1,500,000 bytes. An empty text filters nothing
// (always-true); a size too large for a number compares with the largest finite one.
//
// GUI thread only.
class KTFileSizePredicateEditorRowTemplate : public KTPredicateEditorRowTemplate {
public:
    using KTPredicateEditorRowTemplate::KTPredicateEditorRowTemplate;
    KTFileSizePredicateEditorRowTemplate(const KTFileSizePredicateEditorRowTemplate &other);

    std::unique_ptr<KTPredicateEditorRowTemplate> clone() const override;
    std::optional<KTPredicate> predicate() override;

    // Made on first use; item data: the unit's tag.
    QComboBox *sizeKindPopUp();
    static QStringList sizeKinds();

protected:
    QList<QWidget *> templateViews() override;

private:
    QPointer<QComboBox> m_sizeKindPopUp;
};
