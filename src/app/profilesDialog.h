// The profile editor behind "Profiles…": the built-in profiles (read-only; "Copy"
// makes an editable copy) and the customer files of the user's profile folder. Every
// limit (empty: not checked), the name, the texts and the macrobend threshold can be
// edited; "Save" writes the profile into that folder in the format the loader reads,
// and only once the loader reads it back: otherwise its error, naming the field and
// the line, shows under the fields.
#pragma once

#include "profile/profile.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace app {

class ProfilesDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProfilesDialog(std::string userFolder = profile::userProfileFolder(), QWidget* parent = nullptr);

    // The built-in profile or customer file in `row` of the list, into the fields.
    void select(int row);
    // An editable copy of the profile selected (without its standard: pages name the
    // copy), listed last and selected; saved by "Save".
    void copySelected();
    // Writes the fields as the selected customer profile's file (a copy's is named
    // after it); returns whether it was written.
    bool save();

    QListWidget* list() const { return list_; }
    QLabel* problem() const { return problem_; }
    // An entry of the fields by its object name ("nameEntry", "maxSpliceLossEntry", ...).
    QLineEdit* entry(const char* name) const;
    QCheckBox* bendsFail() const { return bendsFail_; }

private:
    struct Listed {
        profile::Profile profile;
        QString path;         // the customer file; "" for a built-in profile or an unsaved copy
        bool builtin = false; // read-only
        QString error;        // the file could not be read
    };
    void reload(const QString& selectPath);
    void showListed(const Listed& listed);
    std::optional<profile::Profile> fromFields(QString& problem) const;

    std::string folder_;
    std::vector<Listed> listed_;
    int current_ = -1;
    QListWidget* list_ = nullptr;
    std::vector<QLineEdit*> entries_;
    QCheckBox* bendsFail_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

} // namespace app
