/*
 * Tints each tracked entry whose text differs from its origin. track() records the current text as
 * the origin and connects textChanged to refresh(), which compares the two and sets the tint, the
 * tooltip, the "edited" property and the flag that isEdited() and traceFieldEdited() read.
 * setOrigin() and resetAll() move the origin and pass through the same refresh(), which ends with
 * changed().
 */
#include "app/formMarks.h"

#include <QLineEdit>
#include <QPalette>

namespace app {
namespace {

const QColor kEditedBase(0xff, 0xf3, 0xc4); // a light amber, readable in light themes

} // namespace

FormMarks::FormMarks(QObject* parent) : QObject(parent) {}

void FormMarks::track(QLineEdit* entry, bool fromTrace)
{
    entries_[entry] = Tracked{entry->text(), fromTrace, false};
    connect(
        entry, &QLineEdit::textChanged, this, [this, entry] { refresh(entry); });
    // When destroyed() arrives the QLineEdit part is already gone, so the pointer serves as a key
    // and nothing more.
    connect(entry, &QObject::destroyed, this, [this, entry] { entries_.erase(entry); });
}

void FormMarks::setOrigin(QLineEdit* entry, const QString& text)
{
    const auto found = entries_.find(entry);
    if (found == entries_.end())
        return;
    found->second.origin = text;
    refresh(entry);
}

void FormMarks::resetAll()
{
    for (auto& [entry, tracked] : entries_)
        tracked.origin = entry->text();
    // A second pass, because refresh() emits changed() and no listener should run while some
    // origins are still old.
    for (auto& [entry, tracked] : entries_)
        refresh(entry);
}

bool FormMarks::isEdited(const QLineEdit* entry) const
{
    const auto found = entries_.find(const_cast<QLineEdit*>(entry));
    return found != entries_.end() && found->second.edited;
}

bool FormMarks::traceFieldEdited() const
{
    for (const auto& [entry, tracked] : entries_)
        if (tracked.fromTrace && tracked.edited)
            return true;
    return false;
}

void FormMarks::refresh(QLineEdit* entry)
{
    const auto found = entries_.find(entry);
    if (found == entries_.end())
        return;
    Tracked& tracked = found->second;
    const bool edited = entry->text() != tracked.origin;
    if (edited) {
        QPalette palette = entry->palette();
        palette.setColor(QPalette::Base, kEditedBase);
        entry->setPalette(palette);
        entry->setToolTip(tracked.fromTrace ? QStringLiteral("Changed by hand; the file holds \"%1\". The next trace "
                                                             "opened fills this field from its own file.")
                                                  .arg(tracked.origin)
                                            : QStringLiteral("Changed by hand; kept for the next trace."));
    } else if (tracked.edited) {
        QPalette palette = entry->palette();
        palette.setColor(QPalette::Base, QPalette().color(QPalette::Base));
        entry->setPalette(palette);
        entry->setToolTip(QString());
    }
    if (edited != tracked.edited) {
        tracked.edited = edited;
        entry->setProperty("edited", edited);
    }
    // Sent even when the flag did not flip: going from one changed text to another leaves it true,
    // yet the text is new.
    emit changed();
}

} // namespace app
