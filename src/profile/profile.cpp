/*
 * Supplies the limits a fibre link is judged by, from a built-in list or from JSON files.
 * findProfile decides where a name leads: to readProfileFile for a path, to builtinProfile for a
 * known name, else to a file in the user's folder. readProfileFile checks and loads the file, and
 * parseProfile turns its text into a Profile, with FieldReader checking the values and wording the
 * errors. Parsing stops at the first bad field and then returns an error without a profile.
 * profileText goes the other way and writes a profile under the same field names.
 */
#include "profile/profile.h"

#include "json/jsonReader.h"
#include "json/traceJson.h"
#include "text/plainText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include <sys/stat.h>

namespace profile {

// Gives the limit for exactly this wavelength if there is one, otherwise that of the nearest
// listed wavelength at most 10 nm away. No wavelength, or none that near, gives nullopt, meaning
// there is no limit to check.
std::optional<double> Profile::attenuationLimit(std::optional<int> wavelength) const
{
    if (!wavelength)
        return std::nullopt;
    if (const auto exact = maxAttenuation.find(*wavelength); exact != maxAttenuation.end())
        return exact->second;
    std::optional<double> nearest;
    // One more than the largest difference accepted, because the comparison is strict: with a
    // limit at 1310, a trace at 1300 differs by 10 and gets it, while one at 1299 differs by 11
    // and gets none. Of two equally near, the first met stays.
    int distance = 11;
    for (const auto& [nm, limit] : maxAttenuation)
        if (std::abs(nm - *wavelength) < distance) {
            distance = std::abs(nm - *wavelength);
            nearest = limit;
        }
    return nearest;
}

// The list is built on the first call and lives until the program ends, so references and pointers
// into it stay valid. Fields a profile does not set here keep the defaults of Profile.
const std::vector<Profile>& builtinProfiles()
{
    static const std::vector<Profile> profiles = [] {
        std::vector<Profile> list;

        Profile iso;
        iso.name = "iso-11801";
        iso.standard = "ISO/IEC 11801-1";
        iso.description = "ISO/IEC 11801-1 single-mode cabling: connections 0.75 dB, splices 0.3 dB, reflectance "
                          "-35 dB, OS1a cabled fibre 1.0 dB/km";
        iso.maxConnectorLoss = 0.75;
        iso.maxSpliceLoss = 0.3;
        iso.maxReflectance = -35; // return loss of a single-mode connection: 35 dB
        iso.maxAttenuation = {{1310, 1.0}, {1383, 1.0}, {1550, 1.0}};
        list.push_back(iso);

        Profile tia;
        tia.name = "tia-568";
        tia.standard = "ANSI/TIA-568.3-D";
        tia.description = "ANSI/TIA-568.3-D single-mode outside plant: connections 0.75 dB, splices 0.3 dB, "
                          "reflectance -35 dB, cabled fibre 0.5 dB/km";
        tia.maxConnectorLoss = 0.75;
        tia.maxSpliceLoss = 0.3;
        tia.maxReflectance = -35;
        tia.maxAttenuation = {{1310, 0.5}, {1550, 0.5}};
        list.push_back(tia);

        // Our own figures for long-haul links: what operators commonly write into
        // acceptance contracts for fusion-spliced G.652 routes with angled connectors.
        Profile strict;
        strict.name = "strict";
        strict.description = "Long-haul single-mode work: connections 0.5 dB, splices 0.1 dB, reflectance -45 dB, "
                             "0.35 dB/km at 1310 nm, 0.25 dB/km at 1550 nm, ORL 35 dB, bends from 0.3 dB";
        strict.maxConnectorLoss = 0.5;
        strict.maxSpliceLoss = 0.1;
        strict.maxReflectance = -45;
        strict.maxAttenuation = {{1310, 0.35}, {1383, 0.35}, {1550, 0.25}, {1625, 0.3}};
        strict.minOrl = 35;
        strict.macrobendThreshold = 0.3;
        list.push_back(strict);
        return list;
    }();
    return profiles;
}

// The name must match exactly, including case. The pointer leads into the static list, so the
// caller must not free it; null means there is no such profile.
const Profile* builtinProfile(std::string_view name)
{
    for (const auto& p : builtinProfiles())
        if (p.name == name)
            return &p;
    return nullptr;
}

namespace {

using text::baseName;

// The fields of a profile file, each with what it takes.
class FieldReader {
public:
    // Keeps a reference to `out`, which must outlive the reader. Only attenuation() writes through
    // it; text() and limit() write to the target they are given.
    FieldReader(const std::string& fileName, Profile& out) : file_(fileName), out_(out) {}
    std::optional<std::string> error;

    // Records the message with the line of the offending value. It returns false in every case so
    // that a check can report and give up in one `return fail(...)`.
    bool fail(const json::Value& at, const std::string& field, const std::string& message)
    {
        error = file_ + ", line " + std::to_string(at.line) + ": \"" + field + "\" " + message;
        return false;
    }

    // `to` changes only on success, so a value of the wrong type leaves the earlier text in place.
    bool text(const json::Value& v, const std::string& field, std::string& to)
    {
        if (v.type != json::Value::Type::String)
            return fail(v, field, "takes a text in quotes, not " + json::typeName(v.type));
        to = v.text;
        return true;
    }

    // A limit: a number, or null for "not checked". `check` says what is wrong with
    // a value that means nothing.
    bool limit(const json::Value& v, const std::string& field, std::optional<double>& to, const char* unit,
               const std::function<const char*(double)>& check)
    {
        // Null is settled before the type test and never reaches `check`, so the checks only deal
        // with numbers.
        if (v.type == json::Value::Type::Null) {
            to.reset();
            return true;
        }
        if (v.type != json::Value::Type::Number)
            return fail(v, field, std::string("takes a number of ") + unit + " or null, not " + json::typeName(v.type));
        // `check` returns null for a good value, otherwise the rest of the sentence that fail()
        // begins with the file, line and field.
        if (const char* wrong = check(v.number))
            return fail(v, field, wrong);
        to = v.number;
        return true;
    }

    bool attenuation(const json::Value& v, const std::string& field)
    {
        if (v.type != json::Value::Type::Object)
            return fail(v, field,
                        "takes an object of wavelengths in nm and dB/km, e.g. {\"1310\": 0.35, \"1550\": 0.25}, not " +
                            json::typeName(v.type));
        // The object replaces the whole table instead of adding to it. After a failure further
        // down the table may be half filled, which does no harm because parseProfile then drops
        // the profile.
        out_.maxAttenuation.clear();
        for (const auto& [key, limit] : v.members) {
            int nm = 0;
            // from_chars skips no blanks and stops at the first character that is not a digit, so
            // the end must be compared too: "1310nm" yields 1310 but ends four characters in and
            // is refused. An empty key or a number too large for int sets `ec`.
            const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), nm);
            if (ec != std::errc() || end != key.data() + key.size() || nm < 600 || nm > 1700)
                return fail(limit, field, "names wavelengths in whole nm from 600 to 1700, not \"" + key + "\"");
            // Null is not accepted for a single wavelength; one without a limit is simply left out
            // of the object.
            if (limit.type != json::Value::Type::Number)
                return fail(limit, field,
                            "takes a number of dB/km at " + key + " nm, not " + json::typeName(limit.type));
            if (limit.number < 0)
                return fail(limit, field, "takes 0 dB/km or more at " + key + " nm");
            out_.maxAttenuation[nm] = limit.number;
        }
        return true;
    }

private:
    std::string file_;
    Profile& out_;
};

const char* notNegative(double v)
{
    return v < 0 ? "takes 0 or more" : nullptr;
}

} // namespace

// NOLINTNEXTLINE(readability-function-cognitive-complexity): older than the limit, not split yet
ProfileResult parseProfile(std::string_view text, const std::string& fileName)
{
    ProfileResult result;
    const json::ReadResult read = json::readJson(text);
    if (read.error) {
        result.error = fileName + ", " + *read.error;
        return result;
    }
    const json::Value& root = read.value;
    if (root.type != json::Value::Type::Object) {
        result.error = fileName + ", line " + std::to_string(root.line) +
                       ": a profile is one object of limits ({\"name\": ..., \"max_splice_loss_db\": ...}), not " +
                       json::typeName(root.type);
        return result;
    }
    Profile p;
    // The file's name without folder and ending is the fallback, so "site.json" gives "site". The
    // size test keeps a file called just ".json" from ending up with an empty name.
    std::string name = baseName(fileName);
    if (name.size() > 5 && name.ends_with(".json"))
        name.resize(name.size() - 5);
    p.name = name;
    FieldReader f(fileName, p);
    const auto positive = [](double v) { return v <= 0 ? "takes a number above 0" : nullptr; };
    const auto negative = [](double v) {
        return v >= 0 ? "takes a negative number of dB (a reflectance, e.g. -35)" : nullptr;
    };
    // An unknown field is an error and not skipped, so a misspelt limit cannot silently go
    // unchecked.
    for (const auto& [field, v] : root.members) {
        bool ok = true;
        if (field == "name")
            ok = f.text(v, field, p.name) && (!p.name.empty() || f.fail(v, field, "must not be empty"));
        else if (field == "standard")
            ok = f.text(v, field, p.standard);
        else if (field == "description")
            ok = f.text(v, field, p.description);
        else if (field == "max_splice_loss_db")
            ok = f.limit(v, field, p.maxSpliceLoss, "dB", notNegative);
        else if (field == "max_connector_loss_db")
            ok = f.limit(v, field, p.maxConnectorLoss, "dB", notNegative);
        else if (field == "max_reflectance_db")
            ok = f.limit(v, field, p.maxReflectance, "dB", negative);
        else if (field == "max_attenuation_db_per_km")
            ok = v.type == json::Value::Type::Null ? (p.maxAttenuation.clear(), true) : f.attenuation(v, field);
        else if (field == "min_section_length_m") {
            // The profile's own field is a plain number, so the value goes through an optional:
            // null brings back the default, while an explicit 0 stays 0.
            std::optional<double> length;
            ok = f.limit(v, field, length, "m", notNegative);
            p.minSectionLength = length.value_or(kDefaultMinSectionLength);
        } else if (field == "max_total_loss_db")
            ok = f.limit(v, field, p.maxTotalLoss, "dB", notNegative);
        else if (field == "min_orl_db")
            ok = f.limit(v, field, p.minOrl, "dB", positive);
        else if (field == "min_fiber_length_m")
            ok = f.limit(v, field, p.minFiberLength, "m", notNegative);
        else if (field == "max_fiber_length_m")
            ok = f.limit(v, field, p.maxFiberLength, "m", positive);
        else if (field == "macrobend_threshold_db") {
            // Null means the default threshold here, not that bends go unchecked.
            std::optional<double> threshold;
            ok = f.limit(v, field, threshold, "dB", positive);
            p.macrobendThreshold = threshold.value_or(kDefaultMacrobendThreshold);
        } else if (field == "macrobend_fails") {
            if (v.type != json::Value::Type::Bool)
                ok = f.fail(v, field, "takes true or false, not " + json::typeName(v.type));
            p.macrobendFails = v.boolean;
        } else
            ok = f.fail(v, field,
                        "is not a field of a profile (see the manual for name, standard, description, "
                        "max_splice_loss_db, max_connector_loss_db, max_reflectance_db, max_attenuation_db_per_km, "
                        "min_section_length_m, max_total_loss_db, min_orl_db, min_fiber_length_m, max_fiber_length_m, "
                        "macrobend_threshold_db, macrobend_fails)");
        if (!ok) {
            result.error = f.error;
            return result;
        }
    }
    // This needs both fields and their order in the file is free, so it waits until the loop is
    // done. Equal lengths pass.
    if (p.minFiberLength && p.maxFiberLength && *p.minFiberLength > *p.maxFiberLength) {
        // The member exists: within this function only that field fills minFiberLength. It is
        // looked up for its line number.
        const json::Value* at = root.member("min_fiber_length_m");
        f.fail(*at, "min_fiber_length_m", "is larger than \"max_fiber_length_m\"");
        result.error = f.error;
        return result;
    }
    result.profile = std::move(p);
    return result;
}

// Loads a profile from a path. The checks run before the file is opened, and each failure returns
// a result whose error begins with the path.
ProfileResult readProfileFile(const std::string& path)
{
    ProfileResult result;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        result.error = path + ": " + std::strerror(errno);
        return result;
    }
    // stat follows symbolic links, so a link to a regular file passes. Folders, devices and pipes
    // stop here; opening a pipe could block until someone writes to it.
    if (!S_ISREG(st.st_mode)) {
        result.error = path + ": not a profile file";
        return result;
    }
    // A file of exactly the limit is still accepted.
    if (st.st_size > static_cast<off_t>(json::kMaxDocumentBytes)) {
        result.error = path + ": larger than any profile (" + std::to_string(json::kMaxDocumentBytes / 1024) + " KiB)";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = path + ": " + std::strerror(errno);
        return result;
    }
    // Read no more than the limit, whatever the file has grown to since.
    std::string text(json::kMaxDocumentBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cuts the buffer to what was read; the zero bytes left behind a shorter file would otherwise
    // reach the parser as text.
    text.resize(static_cast<std::size_t>(in.gcount()));
    // A file shorter than the buffer ends the read with eofbit and failbit set, which is the
    // normal case. Only badbit tells of a real read error.
    if (in.bad()) {
        result.error = path + ": cannot be read";
        return result;
    }
    // The assignment replaces the whole result, so `file` has to be set after it. It is set even
    // when parsing failed.
    result = parseProfile(text, path);
    result.file = path;
    return result;
}

// XDG_CONFIG_HOME counts only as an absolute path; unset, empty or relative, it gives way to HOME.
// With HOME=/home/user the folder is /home/user/.config/tracelume/profiles. An empty result means
// there is no user folder, which findProfile accepts. The folder is not created or checked here.
std::string userProfileFolder()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return std::string(config) + "/tracelume/profiles";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return std::string(home) + "/.config/tracelume/profiles";
    return {};
}

ProfileResult findProfile(const std::string& nameOrPath, const std::string& userFolder)
{
    ProfileResult result;
    if (nameOrPath.empty()) {
        result.error = "a profile needs a name or a file";
        return result;
    }
    // A slash or the .json ending marks a path, so "site.json" is looked for in the working
    // directory and not in the user's folder.
    if (nameOrPath.find('/') != std::string::npos || nameOrPath.ends_with(".json"))
        return readProfileFile(nameOrPath);
    // Built-in names come before the user's folder: a file strict.json there is not found as
    // "strict", only by its path. The profile is copied, so the caller may change it.
    if (const Profile* builtin = builtinProfile(nameOrPath)) {
        result.profile = *builtin;
        return result;
    }
    // The name holds no slash at this point, so the file lies directly in userFolder. An empty
    // folder must not be joined, as that would give a path at the root.
    const std::string file = userFolder.empty() ? std::string() : userFolder + "/" + nameOrPath + ".json";
    struct stat st {};
    if (file.empty() || ::stat(file.c_str(), &st) != 0) {
        std::string names;
        for (const auto& p : builtinProfiles())
            names += (names.empty() ? "" : ", ") + p.name;
        result.error = "no profile called \"" + nameOrPath + "\": the built-in ones are " + names +
                       (file.empty() ? std::string() : ", and " + file + " does not exist");
        return result;
    }
    return readProfileFile(file);
}

// Writes the fields as a JSON object that parseProfile can read. Unset limits are written as null,
// which reads back as unset, and an empty attenuation table becomes {}, which reads back as empty.
std::string profileText(const Profile& p)
{
    const auto limit = [](const std::optional<double>& v) { return v ? json::jsonNumber(*v) : std::string("null"); };
    std::string attenuation;
    for (const auto& [nm, dbPerKm] : p.maxAttenuation)
        attenuation +=
            (attenuation.empty() ? "" : ", ") + json::jsonString(std::to_string(nm)) + ": " + json::jsonNumber(dbPerKm);
    // These names must stay the same as those parseProfile compares with, since it refuses any
    // other. A new field needs an entry here and a branch there.
    const std::pair<const char*, std::string> fields[] = {
        {"name", json::jsonString(p.name)},
        {"standard", json::jsonString(p.standard)},
        {"description", json::jsonString(p.description)},
        {"max_splice_loss_db", limit(p.maxSpliceLoss)},
        {"max_connector_loss_db", limit(p.maxConnectorLoss)},
        {"max_reflectance_db", limit(p.maxReflectance)},
        {"max_attenuation_db_per_km", "{" + attenuation + "}"},
        {"min_section_length_m", json::jsonNumber(p.minSectionLength)},
        {"max_total_loss_db", limit(p.maxTotalLoss)},
        {"min_orl_db", limit(p.minOrl)},
        {"min_fiber_length_m", limit(p.minFiberLength)},
        {"max_fiber_length_m", limit(p.maxFiberLength)},
        {"macrobend_threshold_db", json::jsonNumber(p.macrobendThreshold)},
        {"macrobend_fails", p.macrobendFails ? "true" : "false"},
    };
    // The loop binds by reference, so the address of `value` tells the last entry, which gets no
    // comma; a copy would never match.
    std::string text = "{\n";
    for (const auto& [name, value] : fields)
        text += std::string("  \"") + name + "\": " + value +
                (&value == &fields[std::size(fields) - 1].second ? "\n" : ",\n");
    return text + "}\n";
}

} // namespace profile
