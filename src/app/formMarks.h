// The form's marks for what the user changed: an entry whose text differs from
// where it started (the file's value, or what it held when the file opened) is
// tinted and says so in its tooltip, until the next file opens.
#pragma once

#include <QObject>
#include <QString>

#include <map>

class QLineEdit;

namespace app {

class FormMarks : public QObject {
    Q_OBJECT
public:
    explicit FormMarks(QObject* parent = nullptr);

    // Follows the entry's changes; `fromTrace` says whether opening a trace fills it.
    void track(QLineEdit* entry, bool fromTrace);
    // Where the entry starts from, for a text the program (not the user) put there.
    void setOrigin(QLineEdit* entry, const QString& text);
    // Every entry's current text becomes its origin: nothing is marked.
    void resetAll();

    bool isEdited(const QLineEdit* entry) const;
    // Whether any entry that a trace fills holds a text the user changed.
    bool traceFieldEdited() const;

signals:
    void changed();

private:
    struct Tracked {
        QString origin;
        bool fromTrace = false;
        bool edited = false;
    };
    void refresh(QLineEdit* entry);

    std::map<QLineEdit*, Tracked> entries_;
};

} // namespace app
