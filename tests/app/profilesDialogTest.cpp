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

// Drives the profile editor through its entries and save(), then reads the written files back with
// the profile loader, so editor and loader are checked against each other. Each test has a
// temporary folder of its own, and works by selecting a built-in profile, copying it, editing the
// copy and saving it. After a refused save the file is read again, or the message checked, to show
// that nothing was replaced.
TEST(ProfilesDialog, CopyEditSaveAndTheLoadersWord)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("profiles");
    QDir().mkpath(folder);
    QFile broken(folder + "/broken.json");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The limit stands on the third line of this text, which is the line the problem message has
    // to name; 35 is refused because a reflectance limit must be negative.
    broken.write("{\n  \"name\": \"Broken\",\n  \"max_reflectance_db\": 35\n}\n");
    broken.close();

    app::ProfilesDialog dialog(folder.toStdString());
    QListWidget* list = dialog.list();
    const int builtins = static_cast<int>(profile::builtinProfiles().size());
    // The built-in profiles come first, so with n of them the folder's only file is at row n,
    // counted from 0.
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
    // save() fails on a built-in profile even though no field was touched.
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

    // The file name has a hyphen where the profile's name has a space; the name inside the file
    // keeps the space.
    const QString saved = folder + "/ACME-ring.json";
    const profile::ProfileResult read = profile::readProfileFile(saved.toStdString());
    ASSERT_TRUE(read.profile) << read.error.value_or("");
    EXPECT_EQ(read.profile->name, "ACME ring");
    EXPECT_EQ(read.profile->standard, "") << "a copy's pages name the copy, not the standard";
    EXPECT_EQ(read.profile->maxSpliceLoss, 0.2);
    // This field was never edited, so 0.75 shows that the copy carries over the built-in profile's
    // other limits.
    EXPECT_EQ(read.profile->maxConnectorLoss, 0.75);
    // A cleared entry is read back as an absent limit, not as 0.
    EXPECT_FALSE(read.profile->maxReflectance);
    EXPECT_EQ(read.profile->maxAttenuation, (std::map<int, double>{{1310, 0.35}, {1550, 0.25}}));
    EXPECT_EQ(read.profile->macrobendThreshold, 0.3);
    EXPECT_FALSE(read.profile->macrobendFails);
    EXPECT_EQ(list->currentItem()->text(), "ACME ring") << "the saved file is listed and selected";

    // What the loader refuses is said, and the file stays as it was.
    dialog.entry("maxReflectanceEntry")->setText("35");
    // The number itself parses here, so the refusal is the loader's, with file and line. For "abc"
    // below, the editor stops earlier and names the field by its label instead.
    EXPECT_FALSE(dialog.save());
    EXPECT_TRUE(dialog.problem()->text().contains("ACME-ring.json, line 7: \"max_reflectance_db\" takes a negative"))
        << dialog.problem()->text().toStdString();
    dialog.entry("maxReflectanceEntry")->setText("abc");
    EXPECT_FALSE(dialog.save());
    EXPECT_EQ(dialog.problem()->text(), "Max. reflectance (dB): \"abc\" is not a number");
    // The saved file still has no reflectance limit, so neither 35 nor "abc" reached it.
    EXPECT_FALSE(profile::readProfileFile(saved.toStdString()).profile->maxReflectance);

    // A second copy under a name already taken is refused rather than replacing the file.
    dialog.copySelected();
    // The copy is a new profile, so saving it under this name would write to the file the first
    // copy owns.
    dialog.entry("nameEntry")->setText("ACME ring");
    dialog.entry("maxReflectanceEntry")->clear();
    EXPECT_FALSE(dialog.save());
    EXPECT_TRUE(dialog.problem()->text().contains("already exists")) << dialog.problem()->text().toStdString();
}

// A limit that is no finite number is refused as "1e400" is, naming the field; none
// is saved as "not checked" and the file on disk stays as it was.
TEST(ProfilesDialog, NoFiniteNumberIsRefusedInEveryNumberField)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("profiles");
    QDir().mkpath(folder);
    app::ProfilesDialog dialog(folder.toStdString());
    dialog.list()->setCurrentRow(0);
    dialog.copySelected();
    dialog.entry("nameEntry")->setText("Own");
    ASSERT_TRUE(dialog.save()) << dialog.problem()->text().toStdString();
    const QString saved = folder + "/Own.json";
    // The saved limits are kept here for comparison after every refused save.
    const auto before = profile::readProfileFile(saved.toStdString()).profile;
    ASSERT_TRUE(before);

    struct Case {
        const char* entry;
        const char* text;
        const char* problem;
    };
    // Number parsers commonly accept "nan" and "inf", and 1e400 is beyond a double's range of
    // about 1.8e308. "-inf" is also negative, so a check of the sign alone would let it through as
    // a reflectance. An attenuation entry is reported as the whole pair, since that field holds
    // pairs.
    const Case cases[] = {
        {"maxSpliceLossEntry", "NaN", "Max. splice loss (dB): \"NaN\" is not a number"},
        {"maxSpliceLossEntry", "nan", "Max. splice loss (dB): \"nan\" is not a number"},
        {"maxTotalLossEntry", "inf", "Max. total loss (dB): \"inf\" is not a number"},
        {"maxReflectanceEntry", "-inf", "Max. reflectance (dB): \"-inf\" is not a number"},
        {"maxFiberLengthEntry", "1e400", "Max. fibre length (m): \"1e400\" is not a number"},
        {"macrobendThresholdEntry", "Infinity", "Macrobend threshold (dB): \"Infinity\" is not a number"},
        {"maxAttenuationEntry", "1310: nan", "Max. attenuation: \"1310: nan\" is not \"nm: dB/km\""},
        {"maxAttenuationEntry", "1550: inf", "Max. attenuation: \"1550: inf\" is not \"nm: dB/km\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " = " + c.text);
        // The saved profile is the last in the list. Selecting it again discards the bad text of
        // the case before, so each case has exactly one wrong field.
        dialog.select(dialog.list()->count() - 1); // the saved fields back
        ASSERT_EQ(dialog.entry("nameEntry")->text(), "Own");
        dialog.entry(c.entry)->setText(QString::fromUtf8(c.text));
        EXPECT_FALSE(dialog.save());
        EXPECT_EQ(dialog.problem()->text(), QString::fromUtf8(c.problem));
        const auto after = profile::readProfileFile(saved.toStdString()).profile;
        ASSERT_TRUE(after);
        EXPECT_EQ(after->maxSpliceLoss, before->maxSpliceLoss);
        EXPECT_EQ(after->maxTotalLoss, before->maxTotalLoss);
        EXPECT_EQ(after->maxReflectance, before->maxReflectance);
        EXPECT_EQ(after->maxFiberLength, before->maxFiberLength);
        EXPECT_EQ(after->maxAttenuation, before->maxAttenuation);
        EXPECT_EQ(after->macrobendThreshold, before->macrobendThreshold);
    }
}
