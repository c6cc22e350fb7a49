/*
 * Offers the acceptance profiles as an exclusive menu choice and loads the one checked. The data
 * of an action is what gets stored: empty for none, the name for a built-in profile, the full path
 * for a customer file. The menu is filled once when made and again before each opening, and the
 * stored text carries the choice from one filling to the next.
 */
#include "app/profileMenu.h"

#include "app/settings.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QMenu>

namespace app {

namespace {

// The menu's choices as the folder holds them now, checked as last stored.
void fillProfileMenu(QMenu* menu, QActionGroup* group, const std::string& userFolder)
{
    // Old actions must leave the group too, or the fallback at the end could find a stale one;
    // clear() then takes the separators.
    for (QAction* old : group->actions())
        delete old;
    menu->clear();
    const QString stored = storedText(kProfileKey);
    const auto add = [&](const QString& label, const QString& data, const QString& tip) {
        QAction* action = menu->addAction(label);
        action->setData(data);
        action->setToolTip(tip);
        action->setCheckable(true);
        action->setActionGroup(group);
        action->setChecked(data == stored);
        return action;
    };
    add(QStringLiteral("&None"), QString(), QStringLiteral("Judge nothing"));
    menu->addSeparator();
    for (const profile::Profile& p : profile::builtinProfiles())
        add(QString::fromStdString(p.name), QString::fromStdString(p.name), QString::fromStdString(p.description));
    const QDir folder(QString::fromStdString(userFolder));
    const QStringList files =
        userFolder.empty() ? QStringList() : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    if (!files.isEmpty())
        menu->addSeparator();
    for (const QString& file : files) {
        const QString path = folder.filePath(file);
        const profile::ProfileResult read = profile::readProfileFile(path.toStdString());
        QAction* action =
            add(read.profile ? QString::fromStdString(read.profile->name) : file, path,
                read.error ? QString::fromStdString(*read.error) : QString::fromStdString(read.profile->description));
        // A file that failed to load may still be the stored choice, so add() can have checked it;
        // unchecking it lets the fallback below apply.
        action->setEnabled(read.profile.has_value());
        if (!read.profile)
            action->setChecked(false);
    }
    // The first action is "None". setChecked does not emit triggered, so the stored choice stays
    // as it is and counts again if its file comes back.
    if (group->checkedAction() == nullptr)
        group->actions().front()->setChecked(true);
}

} // namespace

QActionGroup* addProfileMenu(QMenu* parent, const std::string& userFolder)
{
    QMenu* menu = parent->addMenu(QStringLiteral("Acceptance &Profile"));
    menu->setObjectName(QStringLiteral("profileMenu"));
    menu->setToolTipsVisible(true);
    auto* group = new QActionGroup(menu);
    group->setObjectName(QStringLiteral("profileChoice"));
    // Filled at once, so that chosenProfile has a checked action before the menu is ever opened.
    fillProfileMenu(menu, group, userFolder);
    // Profiles saved or removed since are listed the next time the menu opens.
    QObject::connect(
        menu, &QMenu::aboutToShow, group, [menu, group, userFolder] { fillProfileMenu(menu, group, userFolder); });
    QObject::connect(group, &QActionGroup::triggered, group,
                     [](QAction* chosen) { storeText(kProfileKey, chosen->data().toString()); });
    return group;
}

std::optional<profile::Profile> chosenProfile(const QActionGroup* choices)
{
    if (choices == nullptr || choices->checkedAction() == nullptr)
        return std::nullopt;
    const std::string chosen = choices->checkedAction()->data().toString().toStdString();
    if (chosen.empty())
        return std::nullopt;
    // Built-in names are tried first; any other text is taken as the path of a file. If that file
    // no longer loads, the result is nullopt, the same as for "None".
    if (const profile::Profile* builtin = profile::builtinProfile(chosen))
        return *builtin;
    // A customer file is read again when used: what was saved since the menu was made counts.
    return profile::readProfileFile(chosen).profile;
}

} // namespace app
