// The window's choice of an acceptance profile, as the command line's --profile: none,
// a built-in one, or a customer file in the user's profile folder. The trace shown and
// its report are judged against the profile chosen.
#pragma once

#include "profile/profile.h"

#include <optional>
#include <string>

class QActionGroup;
class QMenu;

namespace app {

// Adds "Acceptance &Profile" to `parent`: "None", the built-in profiles, then every
// "*.json" in `userFolder` by name (a file that cannot be read is listed, disabled,
// with the loader's error as its tooltip), listed anew each time the menu opens.
// Checked as last stored; a choice is stored when made. Returns the choices (data: as
// stored).
QActionGroup* addProfileMenu(QMenu* parent, const std::string& userFolder = profile::userProfileFolder());

// The profile checked in `choices`, loaded; nullopt for none (or no choices).
std::optional<profile::Profile> chosenProfile(const QActionGroup* choices);

} // namespace app
