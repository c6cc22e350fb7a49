// The profile editor: built-in profiles are copied, never changed; a copy is saved in
// the format the loader reads, and what the loader refuses is said, naming the field
// and the line, without writing anything.
#include "app/profilesDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ProfilesDialog, CopyEditSaveAndTheLoadersWord)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("profiles");
    QDir().mkpath(folder);
    QFile broken(folder + "/broken.json");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\n  \"name\": \"Broken\",\n  \"max_reflectance_db\": 35\n}\n");
    broken.close();

    app::ProfilesDialog dialog(folder.toStdString());
    QListWidget* list = dialog.list();
    const int builtins = static_cast<int>(profile::builtinProfiles().size());
    ASSERT_EQ(list->count(), builtins + 1);
    EXPECT_EQ(list->item(0)->text(), "iso-11801 (built-in)");
    EXPECT_EQ(list->item(builtins)->text(), "broken (cannot be read)");
    list->setCurrentRow(builtins);
    EXPECT_TRUE(dialog.problem()->text().contains("broken.json, line 3: \"max_reflectance_db\" takes a negative"))
        << dialog.problem()->text().toStdString();

    // A built-in profile is read-only: it is copied.
    list->setCurrentRow(0);
    EXPECT_TRUE(dialog.entry("maxSpliceLossEntry")->isReadOnly());
    EXPECT_EQ(dialog.entry("maxSpliceLossEntry")->text(), "0.3");
    EXPECT_EQ(dialog.entry("maxAttenuationEntry")->text(), "1310: 1, 1383: 1, 1550: 1");
    EXPECT_FALSE(dialog.save());
    dialog.copySelected();
    EXPECT_EQ(dialog.entry("nameEntry")->text(), "iso-11801-copy");
    EXPECT_FALSE(dialog.entry("nameEntry")->isReadOnly());
    dialog.entry("nameEntry")->setText("ACME ring");
    dialog.entry("maxSpliceLossEntry")->setText("0.2");
    dialog.entry("maxReflectanceEntry")->clear(); // not checked
    dialog.entry("maxAttenuationEntry")->setText("1310: 0.35, 1550: 0.25");
    dialog.entry("macrobendThresholdEntry")->setText("0.3");
    dialog.bendsFail()->setChecked(false);
    ASSERT_TRUE(dialog.save()) << dialog.problem()->text().toStdString();

    const QString saved = folder + "/ACME-ring.json";
    const profile::ProfileResult read = profile::readProfileFile(saved.toStdString());
    ASSERT_TRUE(read.profile) << read.error.value_or("");
    EXPECT_EQ(read.profile->name, "ACME ring");
    EXPECT_EQ(read.profile->standard, "") << "a copy's pages name the copy, not the standard";
    EXPECT_EQ(read.profile->maxSpliceLoss, 0.2);
    EXPECT_EQ(read.profile->maxConnectorLoss, 0.75);
    EXPECT_FALSE(read.profile->maxReflectance);
    EXPECT_EQ(read.profile->maxAttenuation, (std::map<int, double>{{1310, 0.35}, {1550, 0.25}}));
    EXPECT_EQ(read.profile->macrobendThreshold, 0.3);
    EXPECT_FALSE(read.profile->macrobendFails);
    EXPECT_EQ(list->currentItem()->text(), "ACME ring") << "the saved file is listed and selected";

    // What the loader refuses is said, and the file stays as it was.
    dialog.entry("maxReflectanceEntry")->setText("35");
    EXPECT_FALSE(dialog.save());
    EXPECT_TRUE(dialog.problem()->text().contains("ACME-ring.json, line 7: \"max_reflectance_db\" takes a negative"))
        << dialog.problem()->text().toStdString();
    dialog.entry("maxReflectanceEntry")->setText("abc");
    EXPECT_FALSE(dialog.save());
    EXPECT_EQ(dialog.problem()->text(), "Max. reflectance (dB): \"abc\" is not a number");
    EXPECT_FALSE(profile::readProfileFile(saved.toStdString()).profile->maxReflectance);

    // A second copy under a name already taken is refused rather than replacing the file.
    dialog.copySelected();
    dialog.entry("nameEntry")->setText("ACME ring");
    dialog.entry("maxReflectanceEntry")->clear();
    EXPECT_FALSE(dialog.save());
    EXPECT_TRUE(dialog.problem()->text().contains("already exists")) << dialog.problem()->text().toStdString();
}
