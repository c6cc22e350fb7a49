// What the window remembers between runs: every value comes back as stored, under the
// key that users' settings files already hold, and a file saved by an earlier run loads.
#include "app/settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Empties the store that the application's organisation and name select; sync() writes the change
// out, so QSettings objects made later start from nothing.
void clearSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

// Clears the store on both sides of each test: values left by an earlier run cannot satisfy a
// check, and nothing stored here reaches the next test.
class Settings : public ::testing::Test {
protected:
    Settings() { clearSettings(); }
    ~Settings() override { clearSettings(); }
    QTemporaryDir dir;
};

struct RoundTrip {
    // Spelled out rather than the constant: a renamed key loses what users stored.
    const char* fileKey;
    // Storing and reading are kept as callables so that each case runs in its own turn in the
    // loop, not while the table is being built.
    std::function<void()> store;
    std::function<QVariant()> read;
    QVariant expected;
};

TEST_F(Settings, EveryValueComesBackUnderTheKeyUsersFilesHold)
{
    // The store is given the path of a file, and its folder is expected back, hence the two
    // strings. The file itself is never created.
    const QString folder = QDir(dir.path()).absolutePath();
    const QString trace = folder + QStringLiteral("/site 4.sor");
    // The inner lambdas copy the two pointers, because the parameters are gone when they run; the
    // literals behind them live on. storeText() has to return something false here.
    const auto text = [](const char* key, const char* value) {
        return RoundTrip{key, [=] { EXPECT_FALSE(app::storeText(key, QString::fromUtf8(value))); },
                         [=] { return QVariant(app::storedText(key)); }, QString::fromUtf8(value)};
    };
    // A number that is missing reads as -1, which no case stores, so a lost value cannot pass as
    // the expected one.
    const auto number = [](const char* key, double value) {
        return RoundTrip{key, [=] { app::storeNumber(key, value); },
                         [=] { return QVariant::fromValue(app::storedNumber(key).value_or(-1)); }, value};
    };
    // The geometry bytes are given with a length of 14: 13 written characters and the literal's
    // closing zero, so a zero byte has to survive storage as well.
    const RoundTrip cases[] = {
        text(app::kTesterKey, "Åsa Öberg"),
        text(app::kContactKey, "x@example.org, +46 8 1234"),
        text(app::kTitleKey, "Acceptance test"),
        text(app::kProjectKey, "Ring 7"),
        text(app::kCustomerKey, "City fibre"),
        text(app::kTextEncodingKey, "windows-1252"),
        text(app::kProfileKey, "/home/u/profiles/a, b.json"),
        text(app::kPlotRangeKey, "scan"),
        number(app::kSpliceThresholdKey, 0.05),
        number(app::kReflectanceThresholdKey, -65.5),
        number(app::kEndThresholdKey, 3),
        number(app::kMaxSpliceLossKey, 0.3),
        number(app::kMaxReflectanceKey, -40),
        number(app::kMaxTotalLossKey, 12.5),
        {"recentTraces", [&] { app::addRecentTrace(trace); }, [] { return QVariant(app::recentTraces()); },
         QStringList{trace}},
        {"folders/open", [&] { app::rememberFolderOf(app::kOpenFolderKey, trace); },
         [] { return QVariant(app::rememberedFolder(app::kOpenFolderKey)); }, folder},
        {"folders/save", [&] { app::rememberFolderOf(app::kSaveFolderKey, trace); },
         [] { return QVariant(app::rememberedFolder(app::kSaveFolderKey)); }, folder},
        {"window/geometry", [] { app::storeWindowGeometry(QByteArray("\x01\xd9\xd0\xcb geometry", 14)); },
         [] { return QVariant(app::storedWindowGeometry()); }, QByteArray("\x01\xd9\xd0\xcb geometry", 14)},
        {"window/tab", [] { app::storeWindowTab(2); }, [] { return QVariant(app::storedWindowTab().value_or(-1)); }, 2},
        {"window/folderPanel", [] { app::storeFolderPanelShown(true); },
         [] { return QVariant(app::storedFolderPanelShown()); }, true},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.fileKey);
        c.store();
        EXPECT_EQ(c.read(), c.expected);
        // A second QSettings looks up the literal key. If a constant were renamed, storing and
        // reading would still agree with each other, and only this check would fail.
        QSettings settings;
        settings.sync();
        EXPECT_TRUE(settings.contains(QLatin1String(c.fileKey)));
    }
    // Forgetting a number leaves its default.
    app::storeNumber(app::kMaxTotalLossKey, std::nullopt);
    // The loop stored 12.5 under this key, so there was a value to remove. Asking isStored() tells
    // a removed key from one whose value merely cannot be read as a number.
    EXPECT_FALSE(app::isStored(app::kMaxTotalLossKey));
}

// A file as an earlier run wrote it (every value a text, as after a restart) and a
// hand-edited one: what is not of its kind reads as nothing stored.
TEST_F(Settings, AFileWrittenEarlierLoads)
{
    // The test writes the file behind QSettings itself, so it needs settings kept in an INI file;
    // the folder may not exist yet in a fresh profile.
    const QString fileName = QSettings().fileName();
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // In this format [General] holds the keys without a group, and a backslash inside a key
    // separates groups, so limits\maxTotalLoss under [batch] is read as batch/limits/maxTotalLoss.
    file.write("[General]\n"
               "tester=Ann\n"
               "contact=a, b\n" // a list to the settings, not a text
               "plotRange=scan\n"
               "recentTraces=/t/one.sor, /t/two.sor\n"
               "\n[analysis]\n"
               "spliceThreshold=0.2\n"
               "endThreshold=inf\n"
               "\n[batch]\n"
               "limits\\maxTotalLoss=12.5\n"
               "limits\\maxReflectance=high\n"
               "\n[window]\n"
               "tab=1\n"
               "folderPanel=true\n");
    // Closing flushes the buffered text; before that the settings could read an empty or partial
    // file.
    file.close();
    QSettings().sync(); // picks up the changed file

    EXPECT_EQ(app::storedText(app::kTesterKey), "Ann");
    // The unquoted comma splits the value into two entries, so no text comes back although the key
    // exists, as the next check shows.
    EXPECT_EQ(app::storedText(app::kContactKey), "");
    EXPECT_TRUE(app::isStored(app::kContactKey));
    EXPECT_EQ(app::storedText(app::kPlotRangeKey), "scan");
    EXPECT_EQ(app::recentTraces(), (QStringList{"/t/one.sor", "/t/two.sor"}));
    EXPECT_EQ(app::storedNumber(app::kSpliceThresholdKey), 0.2);
    // "inf" converts to a double without an error, so a successful conversion alone is not enough
    // for a stored number.
    EXPECT_EQ(app::storedNumber(app::kEndThresholdKey), std::nullopt) << "not finite";
    EXPECT_EQ(app::storedNumber(app::kMaxTotalLossKey), 12.5);
    // A word in place of a number and a key that is absent, as in the next check, give the same
    // answer.
    EXPECT_EQ(app::storedNumber(app::kMaxReflectanceKey), std::nullopt);
    EXPECT_EQ(app::storedNumber(app::kMaxSpliceLossKey), std::nullopt);
    EXPECT_EQ(app::storedWindowTab(), 1);
    EXPECT_TRUE(app::storedFolderPanelShown());
    EXPECT_EQ(app::storedWindowGeometry(), QByteArray());
}

} // namespace
