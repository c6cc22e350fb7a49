// The application's icon (a stylised trace), painted in code so that the window has
// it without an SVG plug-in; tracelume.svg is the same drawing for the desktop.
#pragma once

#include <QIcon>

namespace app {

QIcon applicationIcon();

} // namespace app
