// Profiles: the built-in ones, customer files and how a name is found.
#include "profile/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The process id keeps test runs at the same time out of each other's files. An existing folder is
// no error; the caller removes it when done.
fs::path scratch()
{
    const fs::path dir = fs::temp_directory_path() / ("tracelume-profile-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

void write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a test reads it. Binary mode keeps the line ends that the expected
    // line numbers count on.
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(Profile, BuiltInProfilesLoadByName)
{
    ASSERT_GE(profile::builtinProfiles().size(), 3u);
    for (const auto& builtin : profile::builtinProfiles()) {
        // The user folder does not exist, so a profile can only come from the built-in ones.
        const auto found = profile::findProfile(builtin.name, "/nonexistent");
        ASSERT_TRUE(found.profile) << builtin.name << ": " << found.error.value_or("");
        EXPECT_EQ(found.profile->name, builtin.name);
        EXPECT_FALSE(found.profile->description.empty()) << builtin.name;
        EXPECT_TRUE(found.profile->maxSpliceLoss && found.profile->maxConnectorLoss && found.profile->maxReflectance)
            << builtin.name;
        // Reflectance limits are negative dB, and a stricter one is more negative. That is why
        // strict must compare as less than ISO below, in the same direction as for losses.
        EXPECT_LT(*found.profile->maxReflectance, 0) << builtin.name;
    }
    const profile::Profile* iso = profile::builtinProfile("iso-11801");
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(iso->standard, "ISO/IEC 11801-1");
    EXPECT_DOUBLE_EQ(*iso->maxSpliceLoss, 0.3);
    EXPECT_DOUBLE_EQ(*iso->maxConnectorLoss, 0.75);
    const profile::Profile* strict = profile::builtinProfile("strict");
    ASSERT_NE(strict, nullptr);
    EXPECT_LT(*strict->maxSpliceLoss, *iso->maxSpliceLoss);
    EXPECT_LT(*strict->maxReflectance, *iso->maxReflectance);
}

TEST(Profile, CustomerFileWithEveryField)
{
    // Every value differs from what an absent field would leave, apart from the null, which has to
    // read the same as a limit that was never given.
    const auto read = profile::parseProfile(R"({
  "name": "ACME backbone",
  "standard": "ACME contract 17",
  "description": "Ring 3",
  "max_splice_loss_db": 0.15,
  "max_connector_loss_db": 0.5,
  "max_reflectance_db": -45,
  "max_attenuation_db_per_km": {"1310": 0.35, "1550": 0.25},
  "max_total_loss_db": 12,
  "min_orl_db": 30,
  "min_fiber_length_m": null,
  "max_fiber_length_m": 25000,
  "macrobend_threshold_db": 0.4,
  "macrobend_fails": false
})",
                                            "/home/u/acme.json");
    ASSERT_TRUE(read.profile) << read.error.value_or("");
    const profile::Profile& p = *read.profile;
    EXPECT_EQ(p.name, "ACME backbone");
    EXPECT_EQ(p.standard, "ACME contract 17");
    EXPECT_DOUBLE_EQ(*p.maxSpliceLoss, 0.15);
    EXPECT_DOUBLE_EQ(*p.maxConnectorLoss, 0.5);
    EXPECT_DOUBLE_EQ(*p.maxReflectance, -45);
    EXPECT_DOUBLE_EQ(*p.maxTotalLoss, 12);
    EXPECT_DOUBLE_EQ(*p.minOrl, 30);
    // The null in the file leaves the limit unset, not set to 0.
    EXPECT_FALSE(p.minFiberLength);
    EXPECT_DOUBLE_EQ(*p.maxFiberLength, 25000);
    EXPECT_DOUBLE_EQ(p.macrobendThreshold, 0.4);
    EXPECT_FALSE(p.macrobendFails);
    // The wavelength's own entry, else the nearest within 10 nm.
    EXPECT_DOUBLE_EQ(p.attenuationLimit(1310).value_or(-1), 0.35);
    // 1300 has no entry of its own and lies exactly 10 nm from 1310, so the edge of the range is
    // included. 1625 is 75 nm from 1550 and gets no limit, nor does an unknown wavelength. The
    // fallback of -1 turns a missing limit into a failed comparison instead of a read of an empty
    // optional.
    EXPECT_DOUBLE_EQ(p.attenuationLimit(1300).value_or(-1), 0.35);
    EXPECT_DOUBLE_EQ(p.attenuationLimit(1550).value_or(-1), 0.25);
    EXPECT_FALSE(p.attenuationLimit(1625));
    EXPECT_FALSE(p.attenuationLimit(std::nullopt));

    // A file that leaves out its name and limits: named after the file, nothing checked.
    const auto bare = profile::parseProfile("{}", "/home/u/site-7.json");
    ASSERT_TRUE(bare.profile);
    // The name is the file's name without folder and extension.
    EXPECT_EQ(bare.profile->name, "site-7");
    EXPECT_FALSE(bare.profile->maxSpliceLoss);
    // The macrobend settings are not optional: with nothing in the file they keep their defaults,
    // while the other limits stay empty.
    EXPECT_DOUBLE_EQ(bare.profile->macrobendThreshold, profile::kDefaultMacrobendThreshold);
    EXPECT_TRUE(bare.profile->macrobendFails);
}

TEST(Profile, MistakesNameTheFieldAndLine)
{
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"{\n  \"name\": \"x\",\n  \"max_splice_loss_db\": \"0.3\"\n}",
         "acme.json, line 3: \"max_splice_loss_db\" takes a number of dB or null, not a text"},
        {"{\n  \"max_splice_los_db\": 0.3\n}", "acme.json, line 2: \"max_splice_los_db\" is not a field of a profile"},
        {"{\n\n  \"max_reflectance_db\": 35\n}", "acme.json, line 3: \"max_reflectance_db\" takes a negative number"},
        {"{\"max_splice_loss_db\": -0.1}", "acme.json, line 1: \"max_splice_loss_db\" takes 0 or more"},
        {"{\n \"max_attenuation_db_per_km\": {\n  \"1310\": 0.35,\n  \"15 50\": 0.25\n }\n}",
         "acme.json, line 4: \"max_attenuation_db_per_km\" names wavelengths in whole nm"},
        {"{\"max_attenuation_db_per_km\": {\"1310\": true}}",
         "line 1: \"max_attenuation_db_per_km\" takes a number of dB/km at 1310 nm, not true or false"},
        {"{\"max_attenuation_db_per_km\": 0.35}", "\"max_attenuation_db_per_km\" takes an object of wavelengths"},
        {"{\"macrobend_fails\": \"no\"}", "\"macrobend_fails\" takes true or false, not a text"},
        {"{\"macrobend_threshold_db\": 0}", "\"macrobend_threshold_db\" takes a number above 0"},
        {"{\"name\": \"\"}", "\"name\" must not be empty"},
        {"{\n\"min_fiber_length_m\": 900,\n\"max_fiber_length_m\": 800}",
         "line 2: \"min_fiber_length_m\" is larger than \"max_fiber_length_m\""},
        {"[0.3]", "acme.json, line 1: a profile is one object of limits"},
        // The reader's own messages carry the file and line too.
        {"{\n  \"max_splice_loss_db\": 0,3\n}", "acme.json, line 2: unexpected \"3\""},
        {"{\n  \"max_total_loss_db\": 1,\n  \"max_total_loss_db\": 2\n}",
         "acme.json, line 3: \"max_total_loss_db\" is given twice"},
    };
    for (const auto& c : cases) {
        const auto read = profile::parseProfile(c.text, "acme.json");
        ASSERT_TRUE(read.error) << c.text;
        EXPECT_FALSE(read.profile);
        EXPECT_NE(read.error->find(c.message), std::string::npos) << *read.error;
        // An error has to fit on one line, whatever line breaks the profile's text holds.
        EXPECT_EQ(read.error->find('\n'), std::string::npos) << *read.error;
    }
}

TEST(Profile, FoundByNameInTheUserFolderOrByPath)
{
    const fs::path dir = scratch();
    const fs::path folder = dir / "tracelume" / "profiles";
    // No name inside, so the profile found as acme also shows that the file's name is used.
    write(folder / "acme.json", "{\"max_splice_loss_db\": 0.2}");
    // A user's file under a built-in name, with a limit of 9 that the built-in profile does not
    // have. The check after the loop reads 0.3, which proves that the built-in one was taken.
    write(folder / "iso-11801.json", "{\"max_splice_loss_db\": 9}");
    write(dir / "elsewhere.json", "{\"name\": \"Elsewhere\", \"max_splice_loss_db\": 0.25}");
    write(folder / "broken.json", "{\n\"max_splice_loss_db\": }");

    // `given` is tried as a built-in name, a name in the user folder and a path. A file that
    // exists but cannot be parsed must report its own mistake and line, and not pass for an
    // unknown name.
    const struct {
        std::string given;
        std::optional<std::string> name; // nullopt: an error containing `message`
        std::string message;
    } cases[] = {
        {"acme", "acme", ""},
        {"iso-11801", "iso-11801", ""}, // a built-in name is never a user's file
        {(dir / "elsewhere.json").string(), "Elsewhere", ""},
        {"broken", std::nullopt, "broken.json, line 2: unexpected \"}\""},
        {"nothing", std::nullopt, "no profile called \"nothing\": the built-in ones are iso-11801, tia-568, strict"},
        {(dir / "missing.json").string(), std::nullopt, "missing.json: No such file or directory"},
        {dir.string() + "/", std::nullopt, "not a profile file"},
        {"", std::nullopt, "needs a name or a file"},
    };
    for (const auto& c : cases) {
        const auto found = profile::findProfile(c.given, folder.string());
        if (c.name) {
            ASSERT_TRUE(found.profile) << c.given << ": " << found.error.value_or("");
            EXPECT_EQ(found.profile->name, *c.name);
        } else {
            ASSERT_TRUE(found.error) << c.given;
            EXPECT_NE(found.error->find(c.message), std::string::npos) << *found.error;
        }
    }
    EXPECT_DOUBLE_EQ(*profile::findProfile("iso-11801", folder.string()).profile->maxSpliceLoss, 0.3);

    // A file far larger than any profile is refused before it is read.
    write(dir / "huge.json", std::string(2 << 20, ' '));
    // 2 << 20 is 2 MiB of spaces. The text has no object in it either, so the message checked
    // below shows that the size was the reason for refusing it.
    const auto huge = profile::findProfile((dir / "huge.json").string(), folder.string());
    ASSERT_TRUE(huge.error);
    EXPECT_NE(huge.error->find("larger than any profile"), std::string::npos) << *huge.error;
    fs::remove_all(dir);
}

TEST(Profile, UserFolderFollowsTheXdgVariables)
{
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    // The values are copied before the first setenv, because the pointers from getenv may no
    // longer hold the old text after it. From here on the pointers only tell whether a variable
    // was set.
    const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";
    ::setenv("HOME", "/home/tech", 1);
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // An absolute XDG_CONFIG_HOME wins over HOME. When it is relative or not set, the folder falls
    // back to .config under HOME.
    EXPECT_EQ(profile::userProfileFolder(), "/cfg/tracelume/profiles");
    ::setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored, as the variable's rules say
    EXPECT_EQ(profile::userProfileFolder(), "/home/tech/.config/tracelume/profiles");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(profile::userProfileFolder(), "/home/tech/.config/tracelume/profiles");
    // The environment belongs to the whole process, so later tests would see what is left here. A
    // variable that was not set before is removed again, not left as an empty one.
    savedXdg ? (void)::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : (void)::unsetenv("XDG_CONFIG_HOME");
    savedHome ? (void)::setenv("HOME", home.c_str(), 1) : (void)::unsetenv("HOME");
}

TEST(Profile, WrittenTextReadsBackAsItWas)
{
    for (const profile::Profile& builtin : profile::builtinProfiles()) {
        SCOPED_TRACE(builtin.name);
        // A copy, so the shared built-in profile stays as it is. The changes below add quotes that
        // need escaping, a character outside ASCII, a limit and a flag turned away from its
        // default of true; a field the writer forgot would come back different.
        profile::Profile p = builtin;
        p.description = "with \"quotes\" and \u00e9";
        p.minFiberLength = 100;
        p.macrobendFails = false;
        const std::string text = profile::profileText(p);
        const auto read = profile::parseProfile(text, "copy.json");
        ASSERT_TRUE(read.profile) << read.error.value_or("") << "\n" << text;
        const profile::Profile& q = *read.profile;
        // The file is called copy.json, so a name missing from the text would come back as copy
        // and fail here.
        EXPECT_EQ(q.name, p.name);
        EXPECT_EQ(q.standard, p.standard);
        EXPECT_EQ(q.description, p.description);
        // Compared exactly, with no tolerance: numbers must be written with enough digits to read
        // back as the same double, and an unset limit must come back unset.
        EXPECT_EQ(q.maxSpliceLoss, p.maxSpliceLoss);
        EXPECT_EQ(q.maxConnectorLoss, p.maxConnectorLoss);
        EXPECT_EQ(q.maxReflectance, p.maxReflectance);
        EXPECT_EQ(q.maxAttenuation, p.maxAttenuation);
        EXPECT_EQ(q.maxTotalLoss, p.maxTotalLoss);
        EXPECT_EQ(q.minOrl, p.minOrl);
        EXPECT_EQ(q.minFiberLength, p.minFiberLength);
        EXPECT_EQ(q.maxFiberLength, p.maxFiberLength);
        EXPECT_EQ(q.macrobendThreshold, p.macrobendThreshold);
        EXPECT_EQ(q.macrobendFails, p.macrobendFails);
    }
}
