// The program's icon, drawn rather than shipped: a padlock over a page.
#pragma once

#include <QIcon>
#include <QImage>

namespace quorvath {

QImage DrawAppIcon(int Size);
QIcon AppIcon();

} // namespace quorvath
