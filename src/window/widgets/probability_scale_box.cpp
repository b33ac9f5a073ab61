/*
 * A combo box whose entries carry their scale as item data, so that scales are read and chosen by
 * the enum's number, independent of their order in the list.
 */
#include "window/widgets/probability_scale_box.h"

ProbabilityScaleBox::ProbabilityScaleBox(const QString &name, const std::vector<ProbabilityScale> &scales, QWidget *parent)
    : QComboBox(parent)
{
    setObjectName(name);
    setAccessibleName(name);
    for (const ProbabilityScale scale : scales)
        addItem(scaleCaption(scale), int(scale));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Connected after the entries are added, so the first addItem, which makes entry 0 current,
    // emits no scaleChanged.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            emit scaleChanged(ProbabilityScale(itemData(index).toInt()));
    });
}

ProbabilityScale ProbabilityScaleBox::scale() const
{
    return ProbabilityScale(currentData().toInt());
}

void ProbabilityScaleBox::setScale(ProbabilityScale scale)
{
    const int index = findData(int(scale));
    if (index >= 0)
        setCurrentIndex(index);
}
