/*
 * Edits acceptance profiles in a list beside a form, and writes customer profiles to JSON files.
 * Row i of the list is listed_[i], and current_ is the row shown, so the list and the vector must
 * change together. Selecting a row copies its profile into the fields; saving goes the other way,
 * from the fields to a profile, to text, through the loader as a check, and only then to disk.
 * After a save the list is read anew from the folder.
 */
#include "app/profilesDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace app {

namespace {

// The limits a profile may leave unset, each with its entry.
struct LimitField {
    // Object name of the line edit, by which entry() finds it again.
    const char* entry;
    const char* label;
    // Pointer to the member this row edits, so one loop can show or read all the optional limits.
    std::optional<double> profile::Profile::*limit;
};
// The constructor, showListed and fromFields all loop over this table, so a new optional limit
// needs only a row here to be created, shown and read.
constexpr LimitField kLimits[] = {
    {"maxSpliceLossEntry", "Max. splice loss (dB)", &profile::Profile::maxSpliceLoss},
    {"maxConnectorLossEntry", "Max. connector loss (dB)", &profile::Profile::maxConnectorLoss},
    {"maxReflectanceEntry", "Max. reflectance (dB)", &profile::Profile::maxReflectance},
    {"maxTotalLossEntry", "Max. total loss (dB)", &profile::Profile::maxTotalLoss},
    {"minOrlEntry", "Min. ORL (dB)", &profile::Profile::minOrl},
    {"minFiberLengthEntry", "Min. fibre length (m)", &profile::Profile::minFiberLength},
    {"maxFiberLengthEntry", "Max. fibre length (m)", &profile::Profile::maxFiberLength},
};
// The entries in the order of the fields, texts first.
constexpr const char* kName = "nameEntry";
constexpr const char* kStandard = "standardEntry";
constexpr const char* kDescription = "descriptionEntry";
constexpr const char* kAttenuation = "maxAttenuationEntry";
constexpr const char* kThreshold = "macrobendThresholdEntry";

QString number(double v)
{
    // Twelve significant digits print 0.35 as "0.35" without binary rounding noise. The point is
    // "." in every locale, as fromFields expects.
    return QString::number(v, 'g', 12);
}

// "1310: 0.35, 1550: 0.25".
QString attenuationText(const std::map<int, double>& limits)
{
    QStringList parts;
    // The map is sorted by its key, so the wavelengths come out in ascending order.
    for (const auto& [nm, dbPerKm] : limits)
        parts << QStringLiteral("%1: %2").arg(nm).arg(number(dbPerKm));
    return parts.join(QStringLiteral(", "));
}

// A file name made of the profile's name: letters, digits, ".", "-" and "_".
QString fileNameFor(const std::string& name)
{
    QString base;
    // A path separator also turns into "-", so the file stays directly in the profile folder:
    // "Site A/1.5" gives "Site-A-1.5.json".
    for (const QChar c : QString::fromStdString(name))
        base += c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')
                    ? c
                    : QLatin1Char('-');
    // A leading "." would make a hidden file on Unix, so ".x" becomes "profile.x.json"; an empty
    // name becomes "profile.json".
    return (base.isEmpty() || base.startsWith(QLatin1Char('.')) ? QStringLiteral("profile") + base : base) +
           QStringLiteral(".json");
}

} // namespace

ProfilesDialog::ProfilesDialog(std::string userFolder, QWidget* parent)
    : QDialog(parent), folder_(std::move(userFolder))
{
    setWindowTitle(QStringLiteral("Profiles"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("profileList"));
    connect(list_, &QListWidget::currentRowChanged, this, &ProfilesDialog::select);

    auto* form = new QFormLayout;
    const auto addEntry = [&](const char* name, const char* label) {
        auto* entry = new QLineEdit(this);
        entry->setObjectName(QLatin1String(name));
        form->addRow(QString::fromUtf8(label), entry);
        entries_.push_back(entry);
    };
    addEntry(kName, "Name");
    addEntry(kStandard, "Standard");
    addEntry(kDescription, "Description");
    for (const LimitField& f : kLimits)
        addEntry(f.entry, f.label);
    addEntry(kAttenuation, "Max. attenuation (nm: dB/km)");
    entry(kAttenuation)->setPlaceholderText(QStringLiteral("1310: 0.35, 1550: 0.25"));
    addEntry(kThreshold, "Macrobend threshold (dB)");
    bendsFail_ = new QCheckBox(QStringLiteral("A macrobend fails the trace"), this);
    bendsFail_->setObjectName(QStringLiteral("macrobendFailsBox"));
    form->addRow(QString(), bendsFail_);
    // Leaves out the texts, the attenuation list and the threshold; what remains are the optional
    // limits, where an empty field means no check.
    for (QLineEdit* e : entries_)
        if (e != entry(kName) && e != entry(kStandard) && e != entry(kDescription) && e != entry(kAttenuation) &&
            e != entry(kThreshold))
            e->setPlaceholderText(QStringLiteral("not checked"));

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("profileProblem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b00000;"));

    copyButton_ = new QPushButton(QStringLiteral("&Copy"), this);
    copyButton_->setObjectName(QStringLiteral("copyProfileButton"));
    connect(copyButton_, &QPushButton::clicked, this, &ProfilesDialog::copySelected);
    saveButton_ = new QPushButton(QStringLiteral("&Save"), this);
    saveButton_->setObjectName(QStringLiteral("saveProfileButton"));
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so a click arrives as rejected, not accepted.
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copyButton_);
    buttons->addWidget(saveButton_);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* fields = new QVBoxLayout;
    fields->addLayout(form);
    fields->addWidget(problem_);
    fields->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(list_, 1);
    top->addLayout(fields, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Must come last: it shows the first profile at once, which uses the entries, the box, the
    // Save button and the problem label.
    reload({});
}

QLineEdit* ProfilesDialog::entry(const char* name) const
{
    // A name that no entry has gives nullptr. The callers here use the result unchecked, so each
    // name they pass must have gone through addEntry.
    for (QLineEdit* e : entries_)
        if (e->objectName() == QLatin1String(name))
            return e;
    return nullptr;
}

// Rebuilds the list from the built-in profiles and the files on disk, then selects the file at
// `selectPath`, or the first row when it is empty or not found.
void ProfilesDialog::reload(const QString& selectPath)
{
    listed_.clear();
    for (const profile::Profile& p : profile::builtinProfiles())
        listed_.push_back({p, {}, true, {}});
    if (!folder_.empty()) {
        const QDir folder(QString::fromStdString(folder_));
        for (const QString& file : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            const QString path = folder.filePath(file);
            const profile::ProfileResult read = profile::readProfileFile(path.toStdString());
            Listed listed{read.profile.value_or(profile::Profile{}), path, false,
                          read.error ? QString::fromStdString(*read.error) : QString()};
            // Without a readable profile the file name stands in for the profile's name:
            // "site.v2.json" is listed as "site.v2".
            if (!read.profile)
                listed.profile.name = QFileInfo(file).completeBaseName().toStdString();
            listed_.push_back(std::move(listed));
        }
    }
    // While the list is cleared and filled, its row changes would call select() for rows that are
    // only passing through. They are silenced, and select() is called once by hand at the end.
    const QSignalBlocker quiet(list_);
    list_->clear();
    int chosen = 0;
    for (std::size_t i = 0; i < listed_.size(); ++i) {
        const Listed& l = listed_[i];
        list_->addItem(QString::fromStdString(l.profile.name) + (l.builtin ? QStringLiteral(" (built-in)")
                                                                 : !l.error.isEmpty()
                                                                     ? QStringLiteral(" (cannot be read)")
                                                                     : QString()));
        // Built-in profiles have an empty path, so without the first test an empty `selectPath`
        // would match each of them and end on the last.
        if (!selectPath.isEmpty() && l.path == selectPath)
            chosen = static_cast<int>(i);
    }
    list_->setCurrentRow(chosen);
    select(chosen);
}

void ProfilesDialog::select(int row)
{
    // The list reports -1 when it has no current row; the fields and current_ then stay as they
    // were.
    if (row < 0 || row >= static_cast<int>(listed_.size()))
        return;
    current_ = row;
    showListed(listed_[static_cast<std::size_t>(row)]);
}

void ProfilesDialog::showListed(const Listed& listed)
{
    const profile::Profile& p = listed.profile;
    entry(kName)->setText(QString::fromStdString(p.name));
    entry(kStandard)->setText(QString::fromStdString(p.standard));
    entry(kDescription)->setText(QString::fromStdString(p.description));
    for (const LimitField& f : kLimits) {
        // Applies the member pointer of the table row to this profile; an unset limit shows as an
        // empty field, which fromFields reads back as unset.
        const std::optional<double>& v = p.*f.limit;
        entry(f.entry)->setText(v ? number(*v) : QString());
    }
    entry(kAttenuation)->setText(attenuationText(p.maxAttenuation));
    entry(kThreshold)->setText(number(p.macrobendThreshold));
    bendsFail_->setChecked(p.macrobendFails);
    // Read-only instead of disabled, so the text of a built-in profile can still be selected and
    // copied.
    for (QLineEdit* e : entries_)
        e->setReadOnly(listed.builtin);
    bendsFail_->setEnabled(!listed.builtin);
    saveButton_->setEnabled(!listed.builtin);
    problem_->setText(listed.error);
}

void ProfilesDialog::copySelected()
{
    if (current_ < 0)
        return;
    // A copy by value, since push_back below may move the vector's elements. It takes the profile
    // as listed, not what has been typed into the fields since.
    Listed copy = listed_[static_cast<std::size_t>(current_)];
    copy.profile.name += "-copy";
    // The copy is the user's own: its pages name it, not the standard it started from.
    copy.profile.standard.clear();
    // An empty path marks the copy as unsaved: save() then makes a file name from the profile's
    // name.
    copy.path.clear();
    copy.builtin = false;
    copy.error.clear();
    listed_.push_back(copy);
    // Signals are held back so that select() runs once, by the explicit call below, after both the
    // vector and the list have the new row.
    const QSignalBlocker quiet(list_);
    list_->addItem(QString::fromStdString(copy.profile.name));
    list_->setCurrentRow(list_->count() - 1);
    select(list_->count() - 1);
}

// Builds a profile from the fields. At the first field that does not parse it puts a message in
// `problem` and returns nullopt; a profile is returned only when all of them do.
std::optional<profile::Profile> ProfilesDialog::fromFields(QString& problem) const
{
    profile::Profile p;
    p.name = entry(kName)->text().trimmed().toStdString();
    p.standard = entry(kStandard)->text().trimmed().toStdString();
    p.description = entry(kDescription)->text().trimmed().toStdString();
    // Numbers with "." as the point; the loader judges what they mean.
    const auto read = [&problem](const QLineEdit* e, const QString& label) -> std::optional<double> {
        bool ok = false;
        const double v = QLocale::c().toDouble(e->text().trimmed(), &ok);
        // "nan" and "inf" parse, but no limit is either: the file would store them as "not checked".
        if (!ok || !std::isfinite(v)) {
            problem = QStringLiteral("%1: \"%2\" is not a number").arg(label, e->text());
            return std::nullopt;
        }
        return v;
    };
    if (p.name.empty()) {
        problem = QStringLiteral("The profile needs a name");
        return std::nullopt;
    }
    for (const LimitField& f : kLimits) {
        if (entry(f.entry)->text().trimmed().isEmpty())
            continue; // not checked
        // Blank fields were skipped above, so an unset value after this can only mean that the
        // text was not a number.
        p.*f.limit = read(entry(f.entry), QString::fromUtf8(f.label));
        if (!(p.*f.limit))
            return std::nullopt;
    }
    // "1310: 0.35, 1550: 0.25" splits at the comma, then each part at the colon, giving 1310 →
    // 0.35 and 1550 → 0.25. An empty field gives no limits, a trailing comma is accepted, and a
    // wavelength entered twice keeps the last value.
    for (const QString& part : entry(kAttenuation)->text().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList pair = part.split(QLatin1Char(':'));
        bool nmOk = false;
        // A part without exactly one colon leaves both flags false, so it ends in the message
        // below.
        const int nm = pair.size() == 2 ? pair[0].trimmed().toInt(&nmOk) : 0;
        bool ok = false;
        const double limit = pair.size() == 2 ? QLocale::c().toDouble(pair[1].trimmed(), &ok) : 0;
        if (!nmOk || !ok || !std::isfinite(limit)) {
            problem = QStringLiteral("Max. attenuation: \"%1\" is not \"nm: dB/km\"").arg(part.trimmed());
            return std::nullopt;
        }
        p.maxAttenuation[nm] = limit;
    }
    // Unlike the limits, the threshold has no unset state, so an empty field is reported as not a
    // number.
    const auto threshold = read(entry(kThreshold), QStringLiteral("Macrobend threshold (dB)"));
    if (!threshold)
        return std::nullopt;
    p.macrobendThreshold = *threshold;
    p.macrobendFails = bendsFail_->isChecked();
    return p;
}

bool ProfilesDialog::save()
{
    // The Save button is disabled for built-in profiles, but save() is public and can be called
    // without it.
    if (current_ < 0 || listed_[static_cast<std::size_t>(current_)].builtin)
        return false;
    Listed& listed = listed_[static_cast<std::size_t>(current_)];
    QString problem;
    const std::optional<profile::Profile> p = fromFields(problem);
    if (!p) {
        problem_->setText(problem);
        return false;
    }
    if (folder_.empty()) {
        problem_->setText(QStringLiteral("There is no configuration folder to save profiles in (HOME is not set)"));
        return false;
    }
    const QDir folder(QString::fromStdString(folder_));
    // A profile that already has a file keeps that file even when its name was edited; only a new
    // copy gets a file name from its name.
    const QString path = listed.path.isEmpty() ? folder.filePath(fileNameFor(p->name)) : listed.path;
    // Only a new copy can collide with another file; for a listed file, replacing the old contents
    // is the purpose.
    if (listed.path.isEmpty() && QFileInfo::exists(path)) {
        problem_->setText(QStringLiteral("%1 already exists: choose another name").arg(path));
        return false;
    }
    // What the loader would say of the file, before it replaces anything.
    const std::string text = profile::profileText(*p);
    // The very text to be written is parsed first, so a profile the loader rejects leaves the file
    // on disk untouched.
    const profile::ProfileResult check = profile::parseProfile(text, QFileInfo(path).fileName().toStdString());
    if (check.error) {
        problem_->setText(QString::fromStdString(*check.error));
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // or short write keeps the old file.
    QSaveFile file(path);
    // The order matters: the folder must exist before open() can create a file in it, and commit()
    // may run only after the full length was written.
    if (!QDir().mkpath(folder.absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        problem_->setText(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    // reload() clears the vector that `listed` refers into, so `listed` must not be used after
    // this; `path` is a copy of its own. Paths are built the same way there, so the saved file is
    // found and selected.
    reload(path);
    return true;
}

} // namespace app
