// Help ▸ About Tracelume: the version, the licence and the libraries the program uses.
#pragma once

#include <QString>

class QWidget;

namespace app {

inline constexpr char kAboutTitle[] = "About Tracelume";

// The box's text, rich text.
QString aboutText();
void showAbout(QWidget* parent);

} // namespace app
