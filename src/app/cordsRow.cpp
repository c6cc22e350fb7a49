/*
 * A checkable group with the lengths of the launch and receive cords, restored from the settings
 * when built. Each change by the user runs store(), which writes all three values and then emits
 * changed(), so a listener finds the settings already up to date. cords() gives the lengths only
 * while the group is checked.
 */
#include "app/cordsRow.h"

#include "app/settings.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>

namespace app {

namespace {

// Longer than any launch or receive cord, as the command line takes them.
constexpr double kLongestCordMetres = 100'000;

QDoubleSpinBox* lengthEntry(QWidget* parent, const char* name, const char* key)
{
    auto* entry = new QDoubleSpinBox(parent);
    entry->setObjectName(QLatin1String(name));
    // Range and decimals come before the value, because setValue() clamps and rounds to them: a
    // stored 150.26 shows as 150.3 m. A length never stored starts at 0.
    entry->setRange(0, kLongestCordMetres);
    entry->setDecimals(1);
    entry->setSuffix(QStringLiteral(" m"));
    entry->setValue(storedNumber(key).value_or(0));
    return entry;
}

} // namespace

CordsRow::CordsRow(QWidget* parent) : QGroupBox(QStringLiteral("Link between launch and receive cords"), parent)
{
    setObjectName(QStringLiteral("linkGroup"));
    setCheckable(true);
    setToolTip(QStringLiteral("Checked: the link lies between a launch and a receive cord. The report, the verdict "
                              "and the batch measure it there; the cords' events are listed greyed and not judged."));
    // The stored number serves as a flag, and without one the group starts unchecked. This runs
    // before the signals are connected: store() reads launch_ and receive_, which are still null
    // here.
    setChecked(storedNumber(kCordsUsedKey).value_or(0) != 0);
    launch_ = lengthEntry(this, "launchCordEntry", kLaunchCordKey);
    receive_ = lengthEntry(this, "receiveCordEntry", kReceiveCordKey);
    auto* row = new QHBoxLayout(this);
    auto* launchLabel = new QLabel(QStringLiteral("Launch cord:"), this);
    launchLabel->setBuddy(launch_);
    auto* receiveLabel = new QLabel(QStringLiteral("Receive cord:"), this);
    receiveLabel->setBuddy(receive_);
    row->addWidget(launchLabel);
    row->addWidget(launch_, 1);
    row->addSpacing(12);
    row->addWidget(receiveLabel);
    row->addWidget(receive_, 1);
    connect(
        this, &QGroupBox::toggled, this, [this] { store(); });
    connect(
        launch_, &QDoubleSpinBox::valueChanged, this, [this] { store(); });
    connect(receive_, &QDoubleSpinBox::valueChanged, this, [this] { store(); });
}

sor::Cords CordsRow::cords() const
{
    // The entries keep their lengths while the group is unchecked, so checking it again brings
    // them back.
    if (!isChecked())
        return {};
    return {launch_->value(), receive_->value()};
}

void CordsRow::store()
{
    storeNumber(kCordsUsedKey, isChecked() ? 1.0 : 0.0);
    storeNumber(kLaunchCordKey, launch_->value());
    storeNumber(kReceiveCordKey, receive_->value());
    emit changed();
}

} // namespace app
