/*
 * Builds an exclusive choice of two plot ranges that is kept in the settings, and turns the
 * checked entry back into a range. Each action carries its range's name as data; that one name is
 * stored, compared when the menu is built and parsed again by chosenPlotRange.
 */
#include "app/plotRangeMenu.h"

#include "app/settings.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace app {

QActionGroup* addPlotRangeMenu(QMenu* parent)
{
    QMenu* menu = parent->addMenu(QStringLiteral("Report Plot &Range"));
    menu->setObjectName(QStringLiteral("plotRangeMenu"));
    auto* group = new QActionGroup(menu);
    group->setObjectName(QStringLiteral("plotRangeChoice"));
    const QString stored = storedText(kPlotRangeKey);
    const struct {
        plot::PlotRange range;
        const char* label;
    } choices[] = {
        {plot::PlotRange::Fibre, "To the Fibre's &End + 10 %"},
        {plot::PlotRange::Scan, "Whole &Scan"},
    };
    for (const auto& choice : choices) {
        QAction* action = menu->addAction(QString::fromUtf8(choice.label));
        const QString name = QString::fromLatin1(plot::plotRangeName(choice.range));
        action->setData(name);
        action->setCheckable(true);
        action->setActionGroup(group);
        // Fibre comes first and is checked because nothing else is yet; if Scan is the stored
        // name, checking it unchecks Fibre, as the group is exclusive. An unknown stored text
        // therefore leaves Fibre checked.
        action->setChecked(name == stored || group->checkedAction() == nullptr);
    }
    QObject::connect(group, &QActionGroup::triggered, group,
                     [](QAction* chosen) { storeText(kPlotRangeKey, chosen->data().toString()); });
    return group;
}

plot::PlotRange chosenPlotRange(const QActionGroup* choices)
{
    if (choices == nullptr || choices->checkedAction() == nullptr)
        return plot::PlotRange::Fibre;
    return plot::plotRangeFromName(choices->checkedAction()->data().toString().toStdString())
        .value_or(plot::PlotRange::Fibre);
}

} // namespace app
